// The fields of a settings panel and the jobs that read and write them.
// Field values live apart from the widgets, so a panel rebuilt on a sub-tab
// or type change shows what was last read or typed.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/job_runner.h"
#include "engine/observed.h"
#include "engine/registers.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// One field's text, where it came from, and the widget that shows it now,
// if any. Writes run the value's observers as ObservedText does.
class FieldValue {
public:
    explicit FieldValue(const QString &initial = {});
    FieldValue(const FieldValue &) = delete;
    FieldValue &operator=(const FieldValue &) = delete;
    const QString &get() const { return text_.get(); }
    // A text the program sets is nobody's choice unless it says whose.
    void set(const QString &text, Origin origin = {}) {
        origin_ = origin;
        failed_ = no_answer_ = false;
        text_.set(text);
    }
    // A read that failed: its text stands as it is shown, not as unread.
    void set_failed(const QString &text) {
        set(text);
        failed_ = true;
        restyle();
    }
    // A poll that goes on through failures: the text stays, marked as
    // having gone unanswered.
    void missed() {
        no_answer_ = true;
        restyle();
    }
    // The engineer's own text or pick.
    void choose(const QString &text) { set(text, Origin::picked()); }
    const Origin &origin() const { return origin_; }
    // The text stays, but no longer stands for the instrument's value.
    void forget() {
        origin_ = {};
        restyle();
    }
    void observe(std::function<void()> observer) { text_.observe(std::move(observer)); }
    // The widget now showing the value (a line edit, a combo box or a label).
    void show_in(QWidget *widget);
    bool shown_in(const QWidget *widget) const;
    // Whether the widget's change under way is the value's own echo.
    bool showing() const { return showing_; }

private:
    void show(const QString &text);
    // Marks the widget by where the text came from.
    void restyle();
    ObservedText text_;
    Origin origin_;
    bool failed_ = false, no_answer_ = false;
    QPointer<QWidget> view_;
    bool showing_ = false;
};

// Widgets bound to a value: every change of the widget's text or current
// item that is not the value's own echo is the engineer's choice; a write
// of the value shows in the widget.
QLineEdit *entry(FieldValue &value, QWidget *parent);
// Read-only: a pick sets the value (and so runs its observers).
QComboBox *combo(FieldValue &value, std::span<const char *const> items, QWidget *parent);
QComboBox *editable_combo(FieldValue &value, const QStringList &items, QWidget *parent);
QLabel *value_label(FieldValue &value, QWidget *parent);

// The same for a plain text or list position that the panel keeps itself.
QLineEdit *entry(QString &value, QWidget *parent);
QComboBox *combo(std::span<const char *const> items, int &position, QWidget *parent);

// The texts of the register tables are UTF-8 literals.
inline QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// After the writes of one press (GUI thread): one box naming the field whose
// write failed (`failed` its index), or the short "Записано" note.
void report_writes(std::span<const PlannedWrite> writes, int failed, QWidget *parent = nullptr);

// The one check before a press queues a job for the instrument: with no
// link open it shows one "Нет соединения" box (none when `quiet`) and the
// caller queues nothing.
bool link_ready(bool quiet = false);

class Form;

// What a read job sees on the worker.
class Session {
public:
    // Reads field `id` and hands what it shows to the field.
    ReadValue read(int id, std::optional<Format> format = std::nullopt) const;
    void post(std::function<void()> call) const { context_.post(std::move(call)); }
    bool cancelled() const { return context_.cancelled(); }
    int channel() const { return channel_; }

private:
    friend class Form;
    Session(Form &form, const JobRunner::Context &context, int channel)
        : form_(form), context_(context), channel_(channel) {}
    Form &form_;
    const JobRunner::Context &context_;
    int channel_;
};

class Form : public QObject {
public:
    // `initial` gives each field's first text, in the order of `fields`.
    Form(std::span<const FieldDef> fields, const std::vector<QString> &initial, JobRunner &runner,
         QObject *parent = nullptr);
    // The same from a table of UTF-8 texts.
    Form(std::span<const FieldDef> fields, std::span<const char *const> initial, JobRunner &runner,
         QObject *parent = nullptr);

    FieldValue &value(int id) { return values_[size_t(id)]; }
    const FieldDef &field(int id) const { return fields_[size_t(id)]; }

    // A button of this form: disabled while one of its jobs runs.
    QPushButton *button(const QString &text, QWidget *parent, std::function<void()> on_click);
    bool busy() const { return jobs_ > 0; }

    // Reads the fields of `order` in that order, each shown as it arrives.
    void read(std::vector<int> order, int channel = 1, std::function<void()> after = {},
              int replaces = 0);
    // A read whose steps depend on what it reads. With no link nothing is
    // queued (an automatic read, one that `replaces`, says nothing) and
    // `after` runs as if the job had ended.
    void run(std::function<void(const Session &)> work, int channel = 1,
             std::function<void()> after = {}, int replaces = 0);
    // Converts every field of `order` first: a field that does not fit shows
    // one box naming it and nothing is sent. Then the writes go out in order
    // on the job thread; the first that fails ends them with one box.
    // Returns false when the conversion or a closed link refused.
    // A field whose text is neither a reading of its register since the
    // connect nor the engineer's refuses the write with one box naming it.
    bool write(std::span<const int> order, int channel = 1, std::function<void()> after = {});
    // The same for commands, whose values the program fixes.
    bool command(std::span<const int> order, int channel = 1, std::function<void()> after = {});
    // The check of write() for the writes a tab plans itself: false, after
    // one box naming them, when fields of `ids` may not be sent.
    bool chosen_or_read(std::span<const int> ids, int channel = 1) const;

    // Whether every write of the last write job went through; its `after`
    // may ask.
    bool last_write_ok() const { return last_write_ok_; }
    // Texts after a read (GUI thread).
    void show_read(int id, const ReadValue &value);

private:
    friend class Session;
    bool submit_writes(std::span<const int> order, int channel, std::function<void()> after,
                       bool checked);
    void started();
    void ended();

    std::span<const FieldDef> fields_;
    std::deque<FieldValue> values_;  // never moved: widgets point at them
    JobRunner &runner_;
    int jobs_ = 0;
    bool last_write_ok_ = false;
    std::vector<QPointer<QAbstractButton>> buttons_;
};

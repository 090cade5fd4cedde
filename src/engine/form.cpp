/*
 * Ties form values to widgets and moves them to and from device registers. A FieldValue holds a
 * text, where it came from and the one widget showing it; edits reach it through choose(), and its
 * own changes are echoed to the widget without counting as edits. Form runs the register work as
 * jobs on a JobRunner: reads post each result back to show_read, and the form's buttons stay
 * disabled until the last job has ended. Writes are converted and checked as a whole before a job
 * is submitted, so one refused field stops the entire batch.
 */
#include "engine/form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <algorithm>
#include <memory>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "engine/read_state.h"
#include "line/config.h"

FieldValue::FieldValue(const QString &initial) : text_(initial) {
    // The callback keeps `this`, so a FieldValue has to stay at one address for as long as its
    // text can change.
    text_.bind([this](const QString &t) { show(t); });
}

void FieldValue::show_in(QWidget *widget) {
    // A value has one view at a time; showing it in a new widget ends the updates of the earlier
    // one.
    view_ = widget;
    show(get());
    read_state::on_new_link(widget, [this, widget] {
        // The callback belongs to the widget it was registered for, so one left from an earlier
        // view does nothing after the value has moved on.
        if (view_.data() == widget) restyle();
    });
}

void FieldValue::restyle() {
    using read_state::State;
    // A missing answer outranks the rest. A chosen value keeps its mark over a new link, but a
    // read one holds only for the link generation it was read in: read at generation 3, it shows
    // as unread once the counter is 4. A failed read has the same mark as a read value.
    State state = State::unread;
    if (no_answer_)
        state = State::no_answer;
    else if (failed_ || origin_.kind == Origin::chosen ||
             (origin_.kind == Origin::read && origin_.generation == config::link_generation.load()))
        state = State::read;
    read_state::mark(view_.data(), state);
}

bool FieldValue::shown_in(const QWidget *widget) const {
    return view_.data() == widget;
}

void FieldValue::show(const QString &text) {
    QWidget *w = view_.data();
    if (!w) return;
    // Set before the widget is touched, because setText emits textChanged before it returns and
    // entry() asks showing() in that handler. The old state comes back on leaving the function.
    const QScopedValueRollback echo(showing_, true);
    // The widget being typed into already shows the text; setting it again
    // would move the cursor.
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text() != text) e->setText(text);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        // The combo handlers do not ask showing(), so without the blocker an echoed read would go
        // to choose() and pass for the engineer's own value.
        const QSignalBlocker quiet(c);
        if (c->isEditable()) {
            // A text that is not on the list leaves the current item as it was.
            if (c->currentText() != text) c->setEditText(text);
        } else if (const int i = c->findText(text, Qt::MatchExactly); i >= 0) {
            c->setCurrentIndex(i);
        }
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(text);
    }
    restyle();
}

QLineEdit *entry(FieldValue &value, QWidget *parent) {
    auto *e = new QLineEdit(parent);
    // Filled before the signal is connected. The handler keeps a reference, so the value must
    // outlive the widget.
    value.show_in(e);
    // Every change of the text, typed or not (undo, assistive tools, setText
    // from elsewhere), is the engineer's value, also one typed over an equal
    // text; the value's own echo is no change.
    QObject::connect(e, &QLineEdit::textChanged, e, [&value](const QString &t) {
        if (!value.showing()) value.choose(t);
    });
    return e;
}

QComboBox *combo(FieldValue &value, std::span<const char *const> items, QWidget *parent) {
    auto *c = new QComboBox(parent);
    // The items have to be there before show_in, which selects the value's text by searching them.
    for (const char *item : items) c->addItem(QString::fromUtf8(item));
    value.show_in(c);
    // Any change of the item is followed, not only a pick with the mouse:
    // the shown item is what goes out. A pick of the shown item makes it
    // the engineer's, once.
    const auto picked = [&value, c](int i) {
        // A box of a panel being rebuilt no longer speaks for the value.
        if (i < 0 || !value.shown_in(c)) return;
        const QString t = c->itemText(i);
        // Picking another item emits both signals below; the first makes the value chosen, and the
        // second finds the same text and origin and does nothing.
        if (t != value.get() || value.origin().kind != Origin::chosen) value.choose(t);
    };
    QObject::connect(c, &QComboBox::currentIndexChanged, c, picked);
    // Picking the item already shown does not change the index, so only this signal reports it.
    // That is how a value just read becomes the engineer's.
    QObject::connect(c, &QComboBox::activated, c, picked);
    return c;
}

QComboBox *editable_combo(FieldValue &value, const QStringList &items, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    // Typed text goes to the value only; pressing Enter does not add it to the list.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    value.show_in(c);
    QObject::connect(c, &QComboBox::currentTextChanged, c,
                     [&value](const QString &t) { value.choose(t); });
    return c;
}

QLabel *value_label(FieldValue &value, QWidget *parent) {
    auto *l = new QLabel(parent);
    value.show_in(l);
    return l;
}

QLineEdit *entry(QString &value, QWidget *parent) {
    auto *e = new QLineEdit(value, parent);
    // A plain string has no origin and no echo: edits flow one way into `value`, which must
    // outlive the widget.
    QObject::connect(e, &QLineEdit::textChanged, e, [&value](const QString &t) { value = t; });
    return e;
}

QComboBox *combo(std::span<const char *const> items, int &position, QWidget *parent) {
    auto *c = new QComboBox(parent);
    for (const char *item : items) c->addItem(QString::fromUtf8(item));
    // Set before connecting, so showing the starting position does not write back to it.
    c->setCurrentIndex(position);
    QObject::connect(c, &QComboBox::currentIndexChanged, c, [&position](int i) { position = i; });
    return c;
}

ReadValue Session::read(int id, std::optional<Format> format) const {
    const ReadValue v = read_register(form_.field(id).reg, channel_, format);
    Form *form = &form_;
    // The posted function may run after the Session is gone, since run() makes one just for the
    // call, so it takes the form pointer and a copy of the result instead of `this`.
    post([form, id, v] { form->show_read(id, v); });
    return v;
}

Form::Form(std::span<const FieldDef> fields, const std::vector<QString> &initial, JobRunner &runner,
           QObject *parent)
    : QObject(parent), fields_(fields), runner_(runner) {
    // An id indexes both the fields and the values, so each field gets a value, an empty one where
    // `initial` is shorter. Surplus initial texts are ignored.
    for (size_t i = 0; i < fields.size(); ++i)
        values_.emplace_back(i < initial.size() ? initial[i] : QString());
}

namespace {

std::vector<QString> from_utf8(std::span<const char *const> texts) {
    std::vector<QString> out;
    out.reserve(texts.size());
    for (const char *t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

}  // namespace

Form::Form(std::span<const FieldDef> fields, std::span<const char *const> initial,
           JobRunner &runner, QObject *parent)
    : Form(fields, from_utf8(initial), runner, parent) {}

QPushButton *Form::button(const QString &text, QWidget *parent, std::function<void()> on_click) {
    auto *b = new QPushButton(text, parent);
    // A button made while a job is running starts disabled; ended() enables it with the others.
    b->setEnabled(!busy());
    connect(b, &QPushButton::clicked, this, std::move(on_click));
    // Buttons of a rebuilt panel leave null entries behind; they are dropped here so the list does
    // not keep growing.
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), nullptr), buttons_.end());
    buttons_.emplace_back(b);
    return b;
}

void Form::started() {
    // Jobs may overlap: with two of them the count goes 1, 2, 1, 0, and the buttons change only on
    // leaving and on reaching zero.
    if (jobs_++ > 0) return;
    for (auto &b : buttons_)
        if (b) b->setEnabled(false);
}

void Form::ended() {
    if (--jobs_ > 0) return;
    for (auto &b : buttons_)
        if (b) b->setEnabled(true);
}

void Form::show_read(int id, const ReadValue &v) {
    // Four outcomes: a good read with a text sets the value and its origin, a failed one with a
    // text marks it failed, a good one without a text forgets the value, and a failed one without
    // a text leaves it alone.
    if (const auto text = shown_text(field(id), v)) {
        if (v.ok)
            value(id).set(*text, Origin::of(v));
        else
            value(id).set_failed(*text);
    } else if (v.ok)
        value(id).forget();  // off the list: the text on screen is not what it holds
}

bool link_ready(bool quiet) {
    if (config::link_open()) return true;
    if (!quiet) dialogs::error(msg::error_title, msg::no_connection);
    return false;
}

void Form::run(std::function<void(const Session &)> work, int channel, std::function<void()> after,
               int replaces) {
    if (!link_ready(replaces != 0)) {
        // `after` runs even though no work was done, so it is no sign of success. It is queued so
        // that it does not run inside the caller's own call to run().
        if (after) QMetaObject::invokeMethod(this, std::move(after), Qt::QueuedConnection);
        return;
    }
    started();
    runner_.submit(
        [this, work = std::move(work), channel](const JobRunner::Context &context) {
            // The Session is a temporary that ends with this call, so `work` must not keep a
            // reference to it.
            work(Session(*this, context, channel));
        },
        [this, after = std::move(after)] {
            // The job is counted off first, so `after` finds the form free unless another job is
            // running, and may start the next one.
            ended();
            if (after) after();
        },
        replaces);
}

void Form::read(std::vector<int> order, int channel, std::function<void()> after, int replaces) {
    run(
        [order = std::move(order)](const Session &s) {
            for (int id : order) {
                // Checked between registers: a read already begun is finished, and the values
                // shown so far stay.
                if (s.cancelled()) return;
                s.read(id);
            }
        },
        channel, std::move(after), replaces);
}

void report_writes(std::span<const PlannedWrite> writes, int failed, QWidget *parent) {
    // A negative `failed` means that everything was written; otherwise it is the index of the
    // write that failed and picks the label for the message.
    if (failed < 0) return dialogs::note(msg::written);
    dialogs::error(msg::write_error_title,
                   msg::write_failed(QString::fromUtf8(writes[size_t(failed)].label), failed),
                   parent);
}

// Collects the labels of all values that cannot be sent, so one box names them together. An empty
// list passes.
bool Form::chosen_or_read(std::span<const int> ids, int channel) const {
    QStringList unread;
    for (int id : ids) {
        const FieldDef &f = field(id);
        if (!values_[size_t(id)].origin().sendable(f.reg, channel))
            unread << QString::fromUtf8(f.label);
    }
    if (unread.isEmpty()) return true;
    dialogs::error(msg::error_title, msg::not_read(unread));
    return false;
}

bool Form::write(std::span<const int> order, int channel, std::function<void()> after) {
    return submit_writes(order, channel, std::move(after), true);
}

bool Form::command(std::span<const int> order, int channel, std::function<void()> after) {
    // Leaves out only the check of where a value came from; conversion and bounds still apply.
    return submit_writes(order, channel, std::move(after), false);
}

bool Form::submit_writes(std::span<const int> order, int channel, std::function<void()> after,
                         bool checked) {
    if (!link_ready()) return false;
    std::vector<PlannedWrite> writes;
    std::vector<int> unread;
    std::optional<QString> refused;
    for (int id : order) {
        const FieldDef &f = field(id);
        const Converted c = convert(f, value(id).get());
        // A skipped field is neither written nor reported.
        if (c.skip) continue;
        // What nobody entered is named as unread, not as a bad value: a
        // failed read leaves "error" behind.
        if (checked && !value(id).origin().sendable(f.reg, channel)) {
            unread.push_back(id);
        } else if (c.value) {
            writes.push_back(plan_write(f, *c.value, channel));
        } else if (!refused) {
            const QString label = QString::fromUtf8(f.label);
            // Only the first bad value is kept for the message, while the loop goes on collecting
            // unread fields. With the first field unread and the second out of bounds, the box
            // names the second; the unread one comes up on the next try.
            refused = c.out_of_bounds ? msg::out_of_range(label, f.low, f.high)
                                      : msg::bad_field(label, value(id).get());
        }
    }
    // The engineer's own mistake first; then what is left to read.
    if (refused) {
        dialogs::error(msg::error_title, *refused);
        return false;
    }
    if (!chosen_or_read(unread, channel)) return false;
    started();
    // Shared because the job fills it in and the completion reads it after this function has
    // returned; -1 stands for no failure.
    auto failed = std::make_shared<int>(-1);
    runner_.submit([writes, failed](const JobRunner::Context &) { *failed = run_writes(writes); },
                   [this, writes, failed, after = std::move(after)] {
                       ended();
                       // Stored before `after` is called, so that the callback can look at the
                       // result.
                       last_write_ok_ = *failed < 0;
                       report_writes(writes, *failed);
                       if (after) after();
                   });
    // True means the job was submitted; whether the registers were written is known only when
    // `after` runs.
    return true;
}

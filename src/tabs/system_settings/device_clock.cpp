/*
 * Reads and writes the instrument's clock, its time-change mode and the two change dates through
 * optional library calls made under the link lock. A write is first planned as a list of steps
 * plus warnings, with no traffic; write_plan then sends the steps in order on the job thread and
 * reports the outcome afterwards. Reads start with the mode, because it decides whether the change
 * dates are read at all, and results reach the form through posted closures. The change dates are
 * also kept outside the form, so that picking another mode can empty the fields and bring the
 * dates back.
 */
#include "tabs/system_settings/device_clock.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <mutex>
#include <optional>

#include "core/checks.h"
#include "core/messages.h"
#include "engine/dialogs.h"
#include "line/access.h"
#include "line/config.h"
#include "line/traffic_log.h"

using namespace device_clock;

namespace {

using DateCall = int (*)(uint16_t *, int);

// One library call under the link lock; a library without the operation
// fails like a silent line.
// Selectors 0, 1, 2 name the clock and the two change dates, two registers
// each from 432769; the mode is register 400065. The traffic log shows them so.
int call_date(DateCall LinkLibrary::*op, std::array<uint16_t, 2> &words, int selector) {
    // The lock covers the recorder as well as the call, so a logged exchange cannot be interleaved
    // with another one made under the same lock.
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(
        op == &LinkLibrary::read_date ? traffic::Op::read_date : traffic::Op::write_date,
        432769 + 2 * selector);
    // The operation is a function pointer held in the loaded library's table. When it is null the
    // result is -1, which callers handle like a failed read or write.
    const DateCall call = config::c_program.*op;
    const int result = call ? call(words.data(), selector) : -1;
    record.done(result, words);
    return result;
}

// The mode counterpart of call_date. The word is passed by address both ways: a read fills it, a
// write sends what it holds, and the recorder gets it after the call as a span of one.
int call_mode(int (*LinkLibrary::*op)(uint16_t *), uint16_t &word) {
    std::lock_guard lock(link_mutex);
    traffic::Recorder record(op == &LinkLibrary::read_time_mode ? traffic::Op::read_time_mode
                                                                : traffic::Op::write_time_mode,
                             400065);
    const auto call = config::c_program.*op;
    const int result = call ? call(&word) : -1;
    record.done(result, {&word, 1});
    return result;
}

// Position of a mode text in the list; the combo box holds no other.
int mode_of(const QString &text) {
    for (int i = no_change; i <= user; ++i)
        if (text == QString::fromUtf8(config::time_modes[i])) return i;
    // A text that matches no mode counts as no_change, so the change dates are then left out of a
    // write.
    return no_change;
}

void warn(const Session &s, const QString &text) {
    // The text is copied into the closure, which outlives the job's local variables.
    s.post([text] { dialogs::warning(msg::warning_title, text); });
}

std::array<uint16_t, 2> words_of(uint32_t seconds) {
    // High word first: 86400 is 0x15180, so it becomes 1 and 20864.
    return {uint16_t(seconds >> 16), uint16_t(seconds & 0xFFFF)};
}

// A date text as device seconds, when it is one the device can hold.
std::optional<uint32_t> device_seconds(const QString &text) {
    const auto s = date_to_seconds(text);
    // The range check comes before the narrowing cast, which would otherwise turn a negative or
    // too large count into a plausible date.
    if (!s || *s < 0 || *s > max_device_seconds) return std::nullopt;
    return uint32_t(*s);
}

}  // namespace

namespace device_clock {

uint32_t join_clock_words(uint16_t high, uint16_t low) {
    // The cast must come before the shift. A uint16_t would be promoted to a signed int, and a
    // high word from 0x8000 up would be shifted into its sign bit. Words 1 and 20864 give 86400.
    return uint32_t(high) << 16 | low;
}

// Yields exactly one write or exactly one warning. A text of the wrong pattern and a well-formed
// date outside the device's range get different messages.
ClockPlan plan_clock_only(const QString &date) {
    ClockPlan plan;
    if (!pattern_check(date))
        plan.warnings << msg::bad_device_time;
    else if (const auto s = device_seconds(date))
        plan.writes.push_back({date_time, *s});
    else
        plan.warnings << msg::device_time_out_of_range;
    return plan;
}

// Extends the clock-only plan with the mode in front and, in the user mode, the change dates
// behind. The returned plan may hold both writes and warnings, so callers must ask send() before
// using the writes.
ClockPlan plan_clock_write(int mode, const QString &date, const QString &winter,
                           const QString &summer) {
    ClockPlan plan = plan_clock_only(date);
    // The mode goes first, ahead of the clock write if there is one. It is inserted even when the
    // clock text was refused, which does no harm since the warning already blocks the plan.
    plan.writes.insert(plan.writes.begin(), {translation_mode, uint32_t(mode)});
    if (mode != user) return plan;
    // Both dates are judged before either is written.
    const bool winter_typed = pattern_check(winter), summer_typed = pattern_check(summer);
    if (!winter_typed) plan.warnings << msg::bad_winter_date;
    if (!summer_typed) plan.warnings << msg::bad_summer_date;
    if (!winter_typed || !summer_typed) return plan;
    const auto w = device_seconds(winter);
    const auto s = device_seconds(summer);
    // The subtraction is done in 64-bit signed numbers, since unsigned values would wrap to a huge
    // gap when winter precedes summer. With summer at 100000, winter at 186400 passes and 186399
    // is refused.
    if (!w || !s || int64_t(*w) - int64_t(*s) < min_change_gap) {
        plan.warnings << msg::date_invalid;
        return plan;
    }
    plan.writes.push_back({winter_time, *w});
    plan.writes.push_back({summer_time, *s});
    return plan;
}

}  // namespace device_clock

// The form gets its starting texts by position, in the order of the Field enumerators: clock,
// mode, winter, summer. The change dates start empty on screen, although their kept copies start
// with a date.
DeviceClock::DeviceClock(JobRunner &runner, QWidget *parent)
    : QGroupBox(QStringLiteral("Установка часов"), parent),
      form_(std::make_unique<Form>(
          clock_fields,
          std::vector<QString>{QString::fromLatin1(config::unix_starting_date),
                               QString::fromUtf8(config::time_modes[0]), QString(), QString()},
          runner)) {
    auto *rows = new QFormLayout(this);
    Form &f = *form_;
    const auto label = [&](int id) { return QString::fromUtf8(f.field(id).label); };
    // Inside this class the bare names are the widget members, which hide the enumerators of the
    // same name. The field ids therefore need the device_clock prefix.
    date_time = entry(f.value(device_clock::date_time), this);
    translation_mode = combo(f.value(device_clock::translation_mode), config::time_modes, this);
    winter_time = entry(f.value(device_clock::winter_time), this);
    summer_time = entry(f.value(device_clock::summer_time), this);
    date_time->setObjectName(QStringLiteral("date_time"));
    translation_mode->setObjectName(QStringLiteral("translation_mode"));
    winter_time->setObjectName(QStringLiteral("winter_time"));
    summer_time->setObjectName(QStringLiteral("summer_time"));
    // Editable only in the user mode.
    winter_time->setReadOnly(true);
    summer_time->setReadOnly(true);
    rows->addRow(label(device_clock::date_time), date_time);
    rows->addRow(label(device_clock::translation_mode), translation_mode);
    rows->addRow(label(device_clock::winter_time), winter_time);
    rows->addRow(label(device_clock::summer_time), summer_time);
    write_button = f.button(QStringLiteral("Записать"), this, [this] { writetime(); });
    system_time_button =
        f.button(QStringLiteral("Записать системное время"), this, [this] { writesystemtime(); });
    write_button->setObjectName(QStringLiteral("writetime"));
    system_time_button->setObjectName(QStringLiteral("writesystemtime"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(write_button);
    buttons->addWidget(system_time_button);
    rows->addRow(buttons);
    // Every change of the item but a read's, which sets the combo box
    // without signals.
    connect(translation_mode, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Qt reports index -1 when the combo box has no current item; that is not a mode pick.
        if (i >= 0) time_mode_selected();
    });
}

DeviceClock::~DeviceClock() = default;

// ---- reads (job side) ----------------------------------------------------

void DeviceClock::read_time_mode(const Session &s) {
    uint16_t word = 0;
    const Origin origin = Origin::reading(translation_mode_reg);
    const int result = call_mode(&LinkLibrary::read_time_mode, word);
    if (result == 0) {
        // The bound keeps time_modes[word] inside its three modes. An unknown mode also ends the
        // read here, before the dates, because read_date depends on the mode.
        if (word > user) {
            warn(s, msg::mode_invalid);
            return;
        }
        DeviceClock *self = this;
        s.post([self, word, origin] {
            self->form_->value(device_clock::translation_mode)
                .set(QString::fromUtf8(config::time_modes[word]), origin);
        });
        read_date(s, word);
    } else if (result == -1) {
        // A library without the operation gives -1 too, so it ends in the same warning as a failed
        // read.
        warn(s, msg::read_failed);
    }
}

// Reads the clock, then sets up the change-date fields for the given mode, then reads both dates
// unless the mode is no_change. A failure in one part raises its warning and does not stop the
// parts after it.
void DeviceClock::read_date(const Session &s, int mode) {
    const auto report = [&](const QString &text) { warn(s, text); };
    DeviceClock *self = this;
    std::array<uint16_t, 2> words{};
    Origin origin = Origin::reading(date_time_reg);
    int result = call_date(&LinkLibrary::read_date, words, clock_selector);
    if (result == 0) {
        // Taken as signed, so a high word from 0x8000 up comes out negative and is refused: words
        // 32768 and 0 give -2147483648.
        const int32_t seconds = int32_t(join_clock_words(words[0], words[1]));
        if (seconds < 0) {
            report(msg::date_invalid);
        } else {
            const QString text = seconds_to_date(seconds);
            s.post([self, text, origin] {
                self->form_->value(device_clock::date_time).set(text, origin);
            });
        }
    } else if (result == -1) {
        report(msg::time_read_failed);
    }
    // Posted ahead of the change dates, so the fields are prepared before their texts arrive. It
    // also runs when the clock read failed.
    s.post([self, mode] { self->set_change_fields(mode); });
    if (mode == no_change) return;

    struct Change {
        Selector selector;
        const QString &failed;
    };
    for (const Change c : {Change{winter_selector, msg::winter_read_failed},
                           Change{summer_selector, msg::summer_read_failed}}) {
        // Clears the previous answer, so that words left from the clock or the winter date cannot
        // pass for this one.
        words = {};
        origin = Origin::reading(c.selector == winter_selector ? winter_time_reg : summer_time_reg);
        result = call_date(&LinkLibrary::read_date, words, c.selector);
        if (result == 0) {
            const int32_t seconds = int32_t(join_clock_words(words[0], words[1]));
            if (seconds < 0) {
                report(msg::date_invalid);
                continue;
            }
            const QString text = seconds_to_date(seconds);
            const bool winter = c.selector == winter_selector;
            s.post([self, text, winter, origin] {
                if (winter) {
                    // Text and origin are kept as a pair beside the form's value, because
                    // time_mode_selected restores both after the fields have been emptied.
                    self->user_time_winter = text;
                    self->winter_origin_ = origin;
                    self->form_->value(device_clock::winter_time).set(text, origin);
                } else {
                    self->user_time_summer = text;
                    self->summer_origin_ = origin;
                    self->form_->value(device_clock::summer_time).set(text, origin);
                }
            });
        } else if (result == -1) {
            report(c.failed);
        }
    }
}

// Mode 0 empties both fields; only the user mode makes them editable. The
// texts themselves come with their reads.
void DeviceClock::set_change_fields(int mode) {
    // Empties the form's values only. The kept dates survive and come back when another mode is
    // picked.
    if (mode == no_change) {
        form_->value(device_clock::winter_time).set(QString());
        form_->value(device_clock::summer_time).set(QString());
    }
    winter_time->setReadOnly(mode != user);
    summer_time->setReadOnly(mode != user);
}

// ---- writes --------------------------------------------------------------

namespace {

// One write on the job thread; 0 when the instrument took it.
int send(const ClockWrite &w) {
    // The mode has its own library call with a single word. The other fields are dates and share
    // one call that tells them apart by selector.
    if (w.field == device_clock::translation_mode) {
        uint16_t word = uint16_t(w.value);
        return call_mode(&LinkLibrary::write_time_mode, word);
    }
    const Selector selector = w.field == device_clock::date_time     ? clock_selector
                              : w.field == device_clock::winter_time ? winter_selector
                                                                     : summer_selector;
    auto words = words_of(w.value);
    return call_date(&LinkLibrary::write_date, words, selector);
}

}  // namespace

// Runs the writes as one job and reports when it is over. The job closure and the closing one
// share `failed` through a shared_ptr, since both run after this method has returned, and each
// holds its own copy of the writes.
void DeviceClock::write_plan(const ClockPlan &plan, bool read_back) {
    // The index of the write that failed, -1 for none; empty while the job
    // has not run (with no link it never does).
    auto failed = std::make_shared<std::optional<int>>();
    form_->run(
        [this, writes = plan.writes, failed, read_back](const Session &s) {
            *failed = -1;
            const config::WritingScope writing;
            for (size_t i = 0; i < writes.size(); ++i) {
                if (send(writes[i]) != 0) {
                    *failed = int(i);
                    // Stops at the first failure, leaving the remaining writes unsent. If the mode
                    // went out and the clock failed, the index is 1, and the error box names the
                    // clock and lists the mode as written.
                    return;
                }
            }
            // Reached after all writes succeeded. It reads the mode first and through it the
            // dates, still inside the same job and the writing scope.
            if (read_back) read_time_mode(s);
        },
        1,
        [this, writes = plan.writes, failed] {
            if (!failed->has_value()) return;
            const int at = **failed;
            if (at < 0) return dialogs::note(msg::written);
            const auto label = [this](const ClockWrite &w) {
                return QString::fromUtf8(form_->field(w.field).label);
            };
            QStringList written;
            for (int i = 0; i < at; ++i) written << label(writes[size_t(i)]);
            dialogs::error(msg::write_error_title,
                           msg::clock_write_failed(label(writes[size_t(at)]), written), this);
        });
}

// ---- buttons (GUI thread) ------------------------------------------------

void DeviceClock::writetime() {
    Form &f = *form_;
    const int mode = mode_of(f.value(device_clock::translation_mode).get());
    // The change dates go out in the user mode only.
    const int sent[] = {device_clock::translation_mode, device_clock::date_time,
                        device_clock::winter_time, device_clock::summer_time};
    // The order of `sent` matters: the first two entries are needed in any mode, the last two in
    // the user mode alone, so the span takes 2 or 4. Nothing is planned unless the link is ready
    // and the form accepts these fields.
    if (!link_ready() || !f.chosen_or_read(std::span(sent).first(mode == user ? 4 : 2))) return;
    const ClockPlan plan = plan_clock_write(mode, f.value(device_clock::date_time).get(),
                                            f.value(device_clock::winter_time).get(),
                                            f.value(device_clock::summer_time).get());
    // All warnings are shown, one box each, before the plan is dropped.
    for (const QString &w : plan.warnings) dialogs::warning(msg::warning_title, w);
    if (!plan.send()) return;
    if (mode == user) {
        // The typed dates become the kept ones before the job runs, so a later change of mode
        // brings back these and not the last ones read. They stay kept even if the write then
        // fails.
        user_time_winter = f.value(device_clock::winter_time).get();
        user_time_summer = f.value(device_clock::summer_time).get();
        winter_origin_ = f.value(device_clock::winter_time).origin();
        summer_origin_ = f.value(device_clock::summer_time).origin();
    }
    write_plan(plan, true);
}

void DeviceClock::writesystemtime() {
    // The device keeps the wall-clock time the user sees.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    // The engineer asked for the PC's time.
    form_->value(device_clock::date_time).choose(now);
    const ClockPlan plan = plan_clock_only(now);
    for (const QString &w : plan.warnings) dialogs::warning(msg::warning_title, w);
    if (plan.send()) write_plan(plan, false);
}

// Refills the change dates from the kept copies, or empties them when no change is picked.
// Anything typed since the last read or write is replaced. In the standard mode the dates are
// visible but read-only.
void DeviceClock::time_mode_selected() {
    const QString mode = form_->value(device_clock::translation_mode).get();
    const bool user_mode = mode == QString::fromUtf8(config::time_modes[user]);
    const bool none = mode == QString::fromUtf8(config::time_modes[no_change]);
    form_->value(device_clock::winter_time)
        .set(none ? QString() : user_time_winter, none ? Origin{} : winter_origin_);
    form_->value(device_clock::summer_time)
        .set(none ? QString() : user_time_summer, none ? Origin{} : summer_origin_);
    winter_time->setReadOnly(!user_mode);
    summer_time->setReadOnly(!user_mode);
}

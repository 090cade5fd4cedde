/*
 * Builds the panel of the selected doser or of the dose list, and turns its buttons into jobs on
 * the tab's worker. A selection or a command waits out a pause first; then operate() hands over
 * any writes, asks the running poll to stop and queues the rest behind it, and start_poll() may
 * follow. begin_op() and end_op() count what is under way, and update_buttons() derives the button
 * states from that count and the poll. tab_id_ is shared with the worker, which reads it for the
 * poll's final read.
 */
#include "tabs/doser/doser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/messages.h"
#include "engine/channel_notebook.h"
#include "engine/dialogs.h"
#include "line/config.h"
#include "tabs/doser/doser_map.h"

using namespace doser;

namespace {

// doser_jobs.cpp has a constant of the same name and value, against which the poll tests
// config::tab_num. Change both together, or the poll watches another tab than the notebook was
// given.
constexpr int doser_tab_index = 2;
// The pause before a sub-tab's panel is built and read, and before a
// command goes out.
constexpr int pause_ms = 1000;

// The dosers the configuration has; a failed device-kind read counts as
// multichannel, a failed channel count as four channels.
bool doser_shown(int doser) {
    if (doser == 1) return true;
    // Device kind 1 has doser 2 at most, and that only with configuration_dev 7; the channel count
    // isn't consulted for it.
    if (config::configuration_device.load() == 1)
        return doser == 2 && config::configuration_dev.load() == 7;
    // With a count of 2, dosers 1 and 2 are shown. A count outside 1 to 3 hides none.
    const int channels = config::number_channel.load();
    if (channels >= 1 && channels <= 3) return doser <= channels;
    return true;
}

// Values stand in the order of doser_fields. The first six are given here and resize() fills the
// rest with "0.000", so a field inserted among the first six needs its value inserted here too.
std::vector<QString> initial_values() {
    std::vector<QString> v{text("СТАРТ"), text("Нет изм."), "0.000",
                           "0.000",       text("Уст."),     "0.000"};
    v.resize(std::size(doser_fields), QStringLiteral("0.000"));
    return v;
}

}  // namespace

// textvariable_choice_dose is a reference into the form, so form_ has to stay declared ahead of
// it.
Tab3::Tab3(QWidget *parent)
    : QWidget(parent),
      // The runner is constructed after the form but used only once built.
      form_(std::make_unique<Form>(doser_fields, initial_values(), jobs_)),
      textvariable_choice_dose(form_->value(choice)) {
    auto *box = new QVBoxLayout(this);
    // Sub-tab numbers start at 1, and the dose list is shown in every configuration.
    notebook = new ChannelNotebook(
        {text("Дозатор 1"), text("Дозатор 2"), text("Дозатор 3"), text("Дозатор 4"),
         text("Список доз")},
        [](int sub_tab) { return sub_tab == dose_list_tab || doser_shown(sub_tab); },
        doser_tab_index, this);
    // create_doser_param() adds its panel through the page's layout, so each page needs one before
    // the first panel is built.
    for (int i = 0; i < notebook->count(); ++i) new QVBoxLayout(notebook->widget(i));
    auto *top = new QHBoxLayout;
    top->addLayout(pace_.make_row(this, QStringLiteral("poll/period_ms_doser")));
    top->addSpacing(20);
    top->addLayout(faults_.make_row(this, QStringLiteral("poll/keep_going_doser")));
    top->addStretch();
    box->addLayout(top);
    box->addWidget(notebook);

    select_pause_ = new QTimer(this);
    select_pause_->setSingleShot(true);
    select_pause_->setInterval(pause_ms);
    select_pause_->setTimerType(Qt::PreciseTimer);
    connect(select_pause_, &QTimer::timeout, this, [this] {
        // Read when the pause ends, so after several quick selections the last one is built.
        const int sub_tab = tab_id_.load();
        create_doser_param(sub_tab);
        // Closes the begin_op() of select_tab_doser(); readdose() below opens its own. The dose
        // list isn't read on selection.
        end_op();
        if (notebook->gate() && sub_tab <= doser_count) readdose();
    });
    // Connected after the timer exists, because the handler starts it.
    notebook->on_selected([this](int sub_tab) { select_tab_doser(sub_tab); });
    // The start selection: built at once, read nothing.
    create_doser_param(1);
}

Tab3::~Tab3() = default;

// ---- panels --------------------------------------------------------------

void Tab3::select_tab_doser(int sub_tab) {
    // Stored before the stop request, so the ending poll makes its final read for the newly
    // selected doser.
    tab_id_ = sub_tab;
    request_stop();
    // One pause for a burst of selections; the buttons rest meanwhile.
    if (!select_pause_->isActive()) begin_op();
    // Starting an active timer restarts it: selections at 0 and 600 ms build one panel at 1600 ms,
    // and the single begin_op() matches the single timeout.
    select_pause_->start();
}

void Tab3::create_doser_param(int sub_tab) {
    // Deletes the old panel's widgets with it. The button members are QPointers and turn null, but
    // set_dose_row_ holds plain pointers and has to be cleared by hand.
    delete panel_;
    set_dose_row_.clear();
    config::flag_change_doser = 0;
    QWidget *page = notebook->widget(sub_tab - 1);
    panel_ = new QWidget(page);
    // During a selection pause tab_id_ already names the new sub-tab while this still names the
    // panel on screen.
    panel_tab_ = sub_tab;
    page->layout()->addWidget(panel_);
    page->layout()->setAlignment(panel_, Qt::AlignTop | Qt::AlignLeft);
    panel_rows_ = new QGridLayout(panel_);
    Form &f = *form_;
    const auto label = [&](int id) { return new QLabel(text(f.field(id).label), panel_); };
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // The handler is a member function pointer, so each button runs the public method that other
    // code can call too.
    const auto button = [&](const char *caption, const char *name, void (Tab3::*act)()) {
        auto *b = new QPushButton(text(caption), panel_);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, act] { (this->*act)(); });
        return b;
    };

    if (sub_tab == dose_list_tab) {
        list_read_button_ = button("Прочитать", "click_read_dose", &Tab3::click_read_dose);
        list_write_button_ = button("Записать", "click_write_dose", &Tab3::click_write_dose);
        panel_rows_->addWidget(list_read_button_, 0, 0);
        panel_rows_->addWidget(list_write_button_, 0, 1);
        // Relies on the preset fields having consecutive ids from dose1. Row 0 holds the buttons,
        // so preset k goes to row k + 1.
        for (int k = 0; k < preset_count; ++k) {
            panel_rows_->addWidget(label(dose1 + k), k + 1, 0);
            auto *e = entry(f.value(dose1 + k), panel_);
            e->setObjectName(QStringLiteral("dose%1").arg(k + 1));
            panel_rows_->addWidget(e, k + 1, 1);
        }
    } else {
        read_button_ = button("Прочитать", "readdose", &Tab3::readdose);
        execute_button_ = button("Выполнить", "executedose", &Tab3::executedose);
        start_button_ = button("Старт чтения", "startread", &Tab3::startread);
        stop_button_ = button("Останов", "stopread", &Tab3::stopread);
        choice_button_ = button("Установить", "choicedosestand", &Tab3::choicedosestand);
        panel_rows_->addWidget(read_button_, 0, 0);
        panel_rows_->addWidget(label(rule), 1, 0);
        panel_rows_->addWidget(named(combo(f.value(rule), rule_dose_list, panel_), "rule"), 1, 1);
        panel_rows_->addWidget(execute_button_, 1, 2);
        panel_rows_->addWidget(label(state), 2, 0);
        panel_rows_->addWidget(named(value_label(f.value(state), panel_), "state"), 2, 1);
        panel_rows_->addWidget(start_button_, 2, 2);
        panel_rows_->addWidget(label(dose_time), 3, 0);
        panel_rows_->addWidget(named(value_label(f.value(dose_time), panel_), "time"), 3, 1);
        panel_rows_->addWidget(stop_button_, 3, 2);
        panel_rows_->addWidget(label(volume), 4, 0);
        panel_rows_->addWidget(named(value_label(f.value(volume), panel_), "volume"), 4, 1);
        panel_rows_->addWidget(label(choice), 5, 0);
        panel_rows_->addWidget(named(combo(f.value(choice), choice_dose_list, panel_), "choice"), 5,
                               1);
        panel_rows_->addWidget(choice_button_, 5, 2);
        // The set dose row exists only while the first entry of choice_dose_list is chosen;
        // change_choice_dose() keeps that true later.
        if (f.value(choice).get() == text(choice_dose_list[0])) add_set_dose_row();
    }
    config::flag_doser = 1;
    panel_->show();
    update_buttons();
}

// Uses grid row 6, which create_doser_param() leaves free, and remembers the three widgets so that
// the row can go without a rebuild of the panel.
void Tab3::add_set_dose_row() {
    Form &f = *form_;
    auto *l = new QLabel(text(f.field(set_dose).label), panel_);
    auto *e = entry(f.value(set_dose), panel_);
    e->setObjectName(QStringLiteral("set_dose"));
    write_dose_button_ = new QPushButton(QStringLiteral("Записать"), panel_);
    write_dose_button_->setObjectName(QStringLiteral("writedose"));
    connect(write_dose_button_, &QPushButton::clicked, this, &Tab3::writedose);
    panel_rows_->addWidget(l, 6, 0);
    panel_rows_->addWidget(e, 6, 1);
    panel_rows_->addWidget(write_dose_button_, 6, 2);
    set_dose_row_ = {l, e, write_dose_button_};
    for (QWidget *w : set_dose_row_) w->show();
    config::flag_change_doser = 1;
}

// Deleting the widgets also takes them out of the grid and turns write_dose_button_ null, so
// update_buttons() skips it.
void Tab3::remove_set_dose_row() {
    for (QWidget *w : set_dose_row_) delete w;
    set_dose_row_.clear();
    config::flag_change_doser = 0;
}

void Tab3::change_choice_dose() {
    // The dose list has no choice row. Its panel is recognised by panel_tab_, since tab_id_ may be
    // ahead of what is shown.
    if (!panel_ || panel_tab_ > doser_count) return;
    // Removed before it is added, so choosing the first entry twice doesn't leave two rows.
    if (config::flag_change_doser.load() == 1) remove_set_dose_row();
    if (form_->value(choice).get() == text(choice_dose_list[0])) add_set_dose_row();
    update_buttons();
}

void Tab3::change_tab_doser() {
    notebook->update_visibility();
}

void Tab3::update_buttons() {
    // Reading and executing stay possible during a poll, because operate() ends it in order;
    // starting, choosing and writing a set dose don't. polling() turns false at the stop request,
    // so the stop button goes off before the poll's final read is done.
    const bool idle = ops_ == 0;
    const bool poll = polling();
    // Buttons that the current panel lacks are null and skipped.
    const auto set = [](QPushButton *b, bool on) {
        if (b) b->setEnabled(on);
    };
    set(read_button_, idle);
    set(execute_button_, idle);
    set(start_button_, idle && !poll);
    set(stop_button_, poll);
    set(choice_button_, idle && !poll);
    set(write_dose_button_, idle && !poll);
    set(list_read_button_, idle);
    set(list_write_button_, idle);
}

// A count and not a flag, because a selection pause can overlap a queued operation. Each call
// needs exactly one end_op(), or the buttons stay off.
void Tab3::begin_op() {
    ++ops_;
    update_buttons();
}

void Tab3::end_op() {
    --ops_;
    update_buttons();
}

// ---- GUI side ------------------------------------------------------------

void Tab3::start_poll(int doser) {
    // A poll already asked to stop doesn't count, so a new one can be queued behind its final
    // read.
    if (polling()) return;
    auto poll = std::make_shared<DoserPoll>(doser, &pace_, &faults_);
    // Both lambdas below hold the poll as well, which keeps it alive after poll_ has moved on to a
    // newer one.
    poll_ = poll;
    faults_.reset();
    emit poll_started();
    config::flag_stop_read = 0;
    auto why = std::make_shared<QString>();
    jobs_.submit(
        [this, poll, why](const JobRunner::Context &c) {
            *why = doser_jobs::poll(c, *poll, *form_, tab_id_);
        },
        [this, poll, why] {
            // A newer poll may have taken the place of this one; its pointer must survive the old
            // job's completion.
            if (poll_ == poll) poll_.reset();
            update_buttons();
            if (!why->isEmpty()) emit line_failure(*why);
        });
    update_buttons();
}

void Tab3::request_stop() {
    // Set before wake(), so a worker roused from its pause finds the stop already there.
    if (poll_) poll_->stop = true;
    config::flag_stop_read = 1;
    pace_.wake();
    update_buttons();
}

void Tab3::operate(Operation op) {
    begin_op();
    // Shared with the poll's job when the writes are interjected there; the operation's own job
    // reads the outcome afterwards.
    auto failed = std::make_shared<std::atomic<bool>>(false);
    bool interjected = false;
    // Writes that go out before the poll ends run between two of its cycles.
    if (!op.stop_first && polling() && !op.writes.empty()) {
        // False means the poll has closed its queue. The writes then go out in the operation's own
        // job, so they are sent in one place or the other, not both.
        interjected = poll_->interject([writes = op.writes, failed](const Post &post) {
            doser_jobs::write_all(writes, *failed, post);
        });
    }
    // Comes after the interjection: once the stop is set polling() is false, and the writes would
    // no longer be offered to the poll.
    request_stop();
    // Queued behind the ending poll on the same worker, so interjected writes have had their turn
    // before failed is tested.
    form_->run(
        [this, op, failed, interjected](const Session &s) {
            const Post post = [&s](std::function<void()> call) { s.post(std::move(call)); };
            if (!interjected && !op.writes.empty()) doser_jobs::write_all(op.writes, *failed, post);
            if (failed->load() || s.cancelled()) return;
            if (op.read_after) doser_jobs::read_doser(*form_, post, op.doser);
        },
        op.doser,
        [this, op, failed] {
            // The operation is closed even after a failure, but a failed write starts no poll.
            end_op();
            if (!failed->load() && op.poll_after) start_poll(op.doser);
        });
}

void Tab3::readdose() {
    // Ends the poll, writes nothing, reads the doser once and starts no new poll.
    operate({tab_id_.load(), true, {}, true, false});
}

void Tab3::executedose() {
    // Doser and command are fixed before the pause, so changing the sub-tab meanwhile doesn't send
    // the command to another doser.
    const int doser = tab_id_.load();
    const QString chosen = form_->value(rule).get();
    // The command number is the position in rule_dose_list; a text not found there counts as
    // start.
    int command = start;
    for (int i = 0; i < int(std::size(rule_dose_list)); ++i)
        if (chosen == QString::fromUtf8(rule_dose_list[i])) command = i;
    // The pause runs as a timer: the window goes on meanwhile.
    begin_op();
    // With this as context, the call is dropped if the tab is destroyed during the pause.
    QTimer::singleShot(pause_ms, Qt::PreciseTimer, this, [this, doser, command] {
        end_op();
        execute_command(doser, command);
    });
}

void Tab3::execute_command(int doser, int command) {
    // The command goes out as a u16 value to the rule field's register of this doser.
    const PlannedWrite w = plan_write(doser_fields[rule], {ValueType::u16, command}, doser);
    switch (command) {
        case cancel:
            // Doser 1 stops its poll first; the others write first.
            operate({doser, doser == 1, {w}, true, false});
            break;
        case start:
            // With no poll running, doser 1 goes from the write straight into polling, without a
            // separate read. Otherwise the write may slip between two poll cycles, and one read
            // precedes the new poll.
            if (doser == 1 && !polling())
                operate({doser, true, {w}, false, true});
            else
                operate({doser, false, {w}, true, true});
            break;
        default:
            // operate() ends a running poll in each case, so without poll_after none is left
            // running.
            operate({doser, false, {w}, true, false});
            break;
    }
}

void Tab3::startread() {
    const int doser = tab_id_.load();
    // The dose list has no poll. No operation is opened here, so the read and execute buttons stay
    // usable.
    if (doser <= doser_count && link_ready()) start_poll(doser);
}

void Tab3::stopread() {
    request_stop();
}

void Tab3::choicedosestand() {
    const int doser = tab_id_.load();
    // A choice that doesn't convert ends here silently, before the link is looked at.
    const auto v = convert(doser_fields[choice], form_->value(choice).get()).value;
    if (!v) return;
    const int only[] = {choice};
    if (!link_ready() || !form_->chosen_or_read(only, doser)) return;
    operate({doser, true, {plan_write(doser_fields[choice], *v, doser)}, true, false});
}

void Tab3::writedose() {
    const int doser = tab_id_.load();
    const int only[] = {set_dose};
    if (!link_ready() || !form_->chosen_or_read(only, doser)) return;
    const auto v = convert(doser_fields[set_dose], form_->value(set_dose).get()).value;
    if (!v) {
        // The poll is asked to stop even though nothing is written.
        request_stop();
        dialogs::error(msg::error_title,
                       msg::bad_field(QString::fromUtf8(doser_fields[set_dose].label),
                                      form_->value(set_dose).get()));
        return;
    }
    operate({doser, true, {plan_write(doser_fields[set_dose], *v, doser)}, true, false});
}

void Tab3::click_read_dose() {
    begin_op();
    // The preset doses are read with doser number 1, and the operation stays open until the read
    // reports back.
    form_->read({std::begin(preset_doses), std::end(preset_doses)}, 1, [this] { end_op(); });
}

void Tab3::click_write_dose() {
    begin_op();
    // A refused write is closed here, which relies on write() not making the completion call when
    // it returns false.
    if (!form_->write(preset_doses, 1, [this] { end_op(); })) end_op();
}

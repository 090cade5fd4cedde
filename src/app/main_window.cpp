/*
 * Builds the main window: the notebook of pages, the bar with the connect button, and the bottom
 * row with notes and link figures. The connection state is held twice, in the window's variable
 * and in the program-parameters tab's, and two observers copy each change across and update the
 * bar. Changing the page or the device kind records the current page number and then tells the
 * dependent tabs to rebuild. Failures from polling reach the bottom row by signals and stay there
 * until a poll starts again.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/about.h"
#include "app/app_icon.h"
#include "app/keys.h"
#include "app/traffic_window.h"
#include "app/user_guide.h"
#include "app/window_place.h"
#include "core/messages.h"
#include "engine/compact_tabs.h"
#include "engine/dialogs.h"
#include "engine/poller.h"
#include "line/access.h"
#include "line/config.h"
#include "line/traffic_text.h"
#include "tabs/archive_db/archive_db_tab.h"
#include "tabs/archives/archives.h"
#include "tabs/calibration/calibration.h"
#include "tabs/configuration/configuration.h"
#include "tabs/connection/program_params.h"
#include "tabs/doser/doser.h"
#include "tabs/measure/measure.h"
#include "tabs/parameters/parameters.h"
#include "tabs/periphery/periphery.h"
#include "tabs/shared_lists.h"
#include "tabs/signal/signal.h"
#include "tabs/status/status.h"
#include "tabs/system_settings/system_settings.h"

namespace {
// Each text is what the button offers, so "Разорвать" means the link is open. The texts also serve
// as the state itself: the handlers below compare the variables with them, so a reworded button
// text must be changed wherever it is set or compared.
const QString kOpen = QStringLiteral("Разорвать");
const QString kClosed = QStringLiteral("Соединение");
constexpr int note_ms = 4000;
}  // namespace

// The order matters: tabs first, then the bar and the signals, and the observers last, because
// they use widgets and tabs made earlier.
MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)"));
    setWindowIcon(app_icon());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    notebook = new CompactTabWidget(this);

    peripheral_tab = new Tab1(notebook);
    dispenser_tab = new Tab3(notebook);
    archives_tab = new Tab4(notebook);
    // The tab it reads from is created a few lines further down. The lambda looks it up only when
    // called, so it must not be called before the constructor has got that far.
    archives_tab->set_identification([this] { return parametres_prog_tab->answer_parsed; });
    measure_tab = new Tab5(notebook);
    status_tab = new Tab6(notebook);
    calibration_tab = new Tab7(notebook);
    parameters_tab = new Tab8(notebook);
    settings_tab = new Tab10(notebook);
    parametres_prog_tab = new Tab11(notebook);
    signal_tab = new Tab12(notebook);
    configuration_tab =
        new TabConfiguration([this] { return parametres_prog_tab->answer_parsed; }, notebook);
    archive_db_tab = new TabArchiveDb(notebook);
    configuration_tab->link_place = [this] {
        return parametres_prog_tab->COM_port_choice->currentText();
    };

    // The order here is the order of the tabs and so the number stored in config::tab_num: 0 for
    // the program's parameters, 11 for the archive database. A page inserted in the middle shifts
    // the numbers of all after it.
    const std::pair<QWidget *, const char *> pages[] = {
        {parametres_prog_tab, "Параметры программы"},
        {peripheral_tab, "Периферия"},
        {dispenser_tab, "Дозатор"},
        {archives_tab, "Архивы"},
        {measure_tab, "Измерения"},
        {status_tab, "Состояние"},
        {calibration_tab, "Калибровка"},
        {parameters_tab, "Параметры"},
        {signal_tab, "Настройки сигнала"},
        {settings_tab, "Сист. настр."},
        {configuration_tab, "Конфигурация"},
        // Past the traffic log's tabs: it makes no transaction.
        {archive_db_tab, "База архивов"},
    };
    // Below the size they were laid out for, pages scroll instead of being cut.
    for (const auto &[page, title] : pages) {
        // Opaque pages: a changed value repaints its label, not the
        // notebook's frame beneath the whole page.
        page->setAutoFillBackground(true);
        // The notebook's pages are these scroll areas, not the tabs themselves: currentWidget()
        // returns the scroll area, and the tab is found inside it. setWidget also hands the page
        // over to the scroll area.
        auto *scroll = new QScrollArea(notebook);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        notebook->addTab(scroll, QString::fromUtf8(title));
    }

    auto *bar = new QHBoxLayout;
    open_close_channel = new QPushButton(this);
    open_close_channel->setObjectName(QStringLiteral("open_close_channel"));
    // Ten digits' width plus 24 pixels, fixed, so that the fields beside the button do not move
    // when its text changes.
    open_close_channel->setFixedWidth(
        open_close_channel->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 24);
    status_channel = new QLineEdit(this);
    status_channel->setReadOnly(true);
    device_name = new QLineEdit(this);
    device_name->setReadOnly(true);
    device_name->setMinimumWidth(260);
    bar->addWidget(open_close_channel);
    bar->addWidget(status_channel);
    bar->addWidget(device_name);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(notebook, 1);
    // Has to exist before build_traffic, which puts it into the bottom row.
    status_note = new QLabel(this);
    build_traffic(bar, layout);
    note_timer_ = new QTimer(this);
    note_timer_->setSingleShot(true);
    connect(note_timer_, &QTimer::timeout, status_note, &QLabel::clear);
    // A note disappears after note_ms; another one arriving sooner restarts the time. The sink
    // holds a pointer to this window, so the destructor takes it away.
    dialogs::set_note_sink([this](const QString &text) {
        status_note->setText(text);
        note_timer_->start(note_ms);
    });
    connect(&measure_tab->poller(), &Poller::failed, this, &MainWindow::show_failure);
    connect(&status_tab->poller(), &Poller::failed, this, &MainWindow::show_failure);
    connect(dispenser_tab, &Tab3::line_failure, this, &MainWindow::show_failure);
    connect(calibration_tab, &Tab7::line_failure, this, &MainWindow::show_failure);
    connect(parametres_prog_tab, &Tab11::link_lost, this, &MainWindow::show_failure);
    // A poll running again: what stopped an earlier one is past.
    const auto poll_runs = [this] {
        // Clears the line only while it still shows the failure: a newer note is left to its own
        // timer.
        if (!failure_.isEmpty() && status_note->text() == failure_) status_note->clear();
        failure_.clear();
    };
    connect(&measure_tab->poller(), &Poller::started, this, poll_runs);
    connect(&status_tab->poller(), &Poller::started, this, poll_runs);
    connect(dispenser_tab, &Tab3::poll_started, this, poll_runs);
    connect(settings_tab, &Tab10::instrument_moved, parametres_prog_tab, &Tab11::follow_instrument);
    // No second connect or close while one is on the line.
    connect(parametres_prog_tab, &Tab11::link_busy_changed, open_close_channel,
            [this](bool busy) { open_close_channel->setEnabled(!busy); });

    // A new text arrives without its marked letter, so the letters are given out again. Until
    // keys::install has run, refresh finds no filter and does nothing.
    textvariable_connection.bind([this](const QString &t) {
        open_close_channel->setText(t);
        keys::refresh(this);
    });
    connect(open_close_channel, &QPushButton::clicked, this, [this] {
        // What a click does depends on bar_action_ and not on the button's text, so code that
        // changes one must keep the other in step.
        switch (bar_action_) {
            case BarAction::SubmitChange:
                submit_change();
                break;
            case BarAction::Close:
                close_connection();
                break;
            case BarAction::Tab11Submit:
                parametres_prog_tab->submit();
                break;
        }
    });
    connect(notebook, &QTabWidget::currentChanged, this, [this] { on_tab_change(); });

    // Observers are attached last: writes made while building run none.
    connect(notebook, &QTabWidget::currentChanged, this, [this] { tab_changed(); });
    peripheral_tab->textvariable_type_reg.observe([this] { peripheral_tab->change_type_exit(); });
    // This observer and the next mirror each other: each writes the value it has just seen into
    // the other's variable. Both must go on writing the same value, or the window and the tab
    // would disagree about the link.
    textvariable_connection.observe([this] { change_connection_params(); });
    parametres_prog_tab->textvariable_connection.observe([this] { change_connection(); });
    dispenser_tab->textvariable_choice_dose.observe(
        [this] { dispenser_tab->change_choice_dose(); });
    settings_tab->textvariable_configuration_device.observe(
        [this] { on_system_settings_change(); });
    // A restored device kind shows on its tab and runs the same fan-out.
    configuration_tab->on_device_kind_written([this](int kind) {
        // The kind is used as an index into the list, so a number outside it is ignored and the
        // tab keeps its present choice.
        if (kind < 0 || kind >= int(std::size(configuration_device_list))) return;
        settings_tab->textvariable_configuration_device.set(
            QString::fromUtf8(configuration_device_list[kind]));
    });

    // The notebook reports its first tab once the event loop runs.
    QTimer::singleShot(0, this, [this] { on_tab_change(); });
    // Comes after all pages are built, because it marks the buttons that already exist and
    // connects to the finished notebook.
    keys::install(this, notebook);
    window_place::recall(this);
}

// The place is saved while the window still exists. The sink is then emptied, since a note sent
// later would write to a label that is gone.
MainWindow::~MainWindow() {
    window_place::remember(this);
    dialogs::set_note_sink({});
}

// The timer is stopped first: one still running for an earlier note would wipe the failure within
// four seconds. The text is kept in failure_ so that a starting poll can recognise it.
void MainWindow::show_failure(const QString &why) {
    note_timer_->stop();
    status_note->setText(why);
    failure_ = why;
}

void MainWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A window is shown again after being hidden or minimised; only the first time may move it, so
    // that a place chosen by the user is respected.
    if (std::exchange(placed_, true)) return;
    // The frame is known once the window manager has framed the window,
    // which an X11 manager does a little later.
    for (const int ms : {0, 500})
        QTimer::singleShot(ms, this, [this] { window_place::keep_on_screen(this); });
}

// The question is asked only while a write is in progress. Anything but a clear consent keeps the
// window open.
void MainWindow::closeEvent(QCloseEvent *event) {
    // A write cut short leaves a group half-written: only the engineer may
    // choose that.
    if (config::writes_running.load() > 0 &&
        !dialogs::question_no(msg::warning_title,
                              QStringLiteral("Идёт запись в прибор. Если закрыть программу "
                                             "сейчас, часть значений группы не будет "
                                             "записана.\nЗакрыть программу?"),
                              this)) {
        event->ignore();
        return;
    }
    // Polling is shut down only once the close is certain; done before the question, a refusal
    // would leave an open window with its polls stopped.
    measure_tab->poller().close_down();
    status_tab->poller().close_down();
    calibration_tab->close_down();
    QWidget::closeEvent(event);
}

// Called when the bar already holds the connect button, two fields and a stretch, and after
// status_note has been made.
void MainWindow::build_traffic(QHBoxLayout *bar, QVBoxLayout *layout) {
    traffic_button = new QPushButton(QStringLiteral("Журнал обмена"), this);
    // Index 3 is the place of the stretch, so the button goes in front of it, next to the fields.
    // The help button is appended instead and so ends up at the right edge.
    bar->insertWidget(3, traffic_button);
    help_button = new QPushButton(QStringLiteral("Справка"), this);
    auto *help = new QMenu(help_button);
    guide_action = help->addAction(QStringLiteral("&Руководство пользователя"));
    // The window's own key, whichever widget has the focus.
    guide_action->setShortcut(QKeySequence::HelpContents);
    guide_action->setShortcutContext(Qt::WindowShortcut);
    addAction(guide_action);
    about_action = help->addAction(QStringLiteral("&О программе"));
    help_button->setMenu(help);
    bar->addWidget(help_button);
    connect(guide_action, &QAction::triggered, this, [this] { user_guide::open(this); });
    connect(about_action, &QAction::triggered, this, [this] { about::show(this); });
    traffic_window = new TrafficWindow(this);
    connect(traffic_button, &QPushButton::clicked, this, [this] {
        // One log window is made and used again. When it is already open show() changes nothing,
        // and the next two calls bring it to the front.
        traffic_window->show();
        traffic_window->raise();
        traffic_window->activateWindow();
    });

    auto *bottom = new QHBoxLayout;
    link_stats = new QLabel(this);
    // However long the figures, the button stays; a narrow window cuts them.
    link_stats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    link_stats->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    link_stats->setToolTip(keys::stats_tooltip());
    stats_reset = new QPushButton(QStringLiteral("Сброс"), this);
    stats_reset->setToolTip(QStringLiteral("Начать счёт запросов, сбоев и времени отклика заново"));
    stats_reset->setVisible(false);
    bottom->addWidget(status_note);
    bottom->addWidget(link_stats, 1);
    bottom->addWidget(stats_reset);
    layout->addLayout(bottom);
    // The figures are redrawn at once, without waiting up to half a second for the timer.
    connect(stats_reset, &QPushButton::clicked, this, [this] {
        traffic::log().reset_stats();
        show_link_stats();
    });
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainWindow::show_link_stats);
    // The figures are polled and not signalled: this tick is also how the row notices that the
    // link has opened or closed.
    timer->start(500);
}

// With the link closed the figures are blanked and the reset button hidden, but the counts
// themselves are not touched.
void MainWindow::show_link_stats() {
    const bool open = config::link_open();
    stats_reset->setVisible(open);
    link_stats->setText(open ? traffic::short_stats_text(traffic::log().stats()) : QString());
}

// Tells the tabs that depend on the page or device kind to bring themselves up to date. Both
// callers set config::tab_num first, so the number is current while the tabs run.
void MainWindow::fan_out(bool parameters_first) {
    dispenser_tab->change_tab_doser();
    measure_tab->change_tab_measure();
    status_tab->change_tab_status();
    // After a device-kind change the parameters tab goes first.
    if (parameters_first) {
        parameters_tab->change_tab_parameters();
        calibration_tab->change_tab_calibration();
    } else {
        calibration_tab->change_tab_calibration();
        parameters_tab->change_tab_parameters();
    }
    signal_tab->change_tab_signal();
}

// Runs on every page change and once more when the event loop starts, for the page shown first.
void MainWindow::on_tab_change() {
    config::tab_num = notebook->currentIndex();
    fan_out(false);
}

void MainWindow::on_system_settings_change() {
    config::tab_num = notebook->currentIndex();
    fan_out(true);
}

void MainWindow::tab_changed() {
    config::tab_num = notebook->currentIndex();
}

// The result comes through the callback. On failure neither the variable nor the action changes,
// so the next click tries the same connection again.
void MainWindow::submit_change() {
    parametres_prog_tab->submit([this](bool ok) {
        if (ok) change_con_state();
    });
}

void MainWindow::change_con_state() {
    textvariable_connection.set(kOpen);
    bar_action_ = BarAction::Close;
}

// Everything changes inside the callback, so the window goes on showing an open link until the tab
// reports the close. The next click then calls the tab's submit without a callback, and its
// outcome comes back through change_connection.
void MainWindow::close_connection() {
    parametres_prog_tab->close_link([this] {
        parametres_prog_tab->answer_label->setText(QStringLiteral("Соединение\nразорвано"));
        bar_action_ = BarAction::Tab11Submit;
        textvariable_connection.set(kClosed);
    });
}

// Carries the tab's state to the window. A value that is neither of the two texts changes nothing.
void MainWindow::change_connection() {
    Tab11 *tab = parametres_prog_tab;
    if (tab->textvariable_connection.get() == kOpen) {
        status_channel->setText(QStringLiteral("Канал открыт"));
        device_name->setText(tab->answer_parsed);
        bar_action_ = BarAction::Close;
        // The action is set before this write, because the write can run change_connection_params
        // at once.
        textvariable_connection.set(kOpen);
    } else if (tab->textvariable_connection.get() == kClosed) {
        status_channel->setText(QStringLiteral("Канал закрыт"));
        device_name->clear();
        bar_action_ = BarAction::Tab11Submit;
        textvariable_connection.set(kClosed);
    }
}

// The opposite direction: the window's state goes to the tab.
void MainWindow::change_connection_params() {
    Tab11 *tab = parametres_prog_tab;
    if (textvariable_connection.get() == kOpen) {
        status_channel->setText(QStringLiteral("Канал открыт"));
        device_name->setText(tab->answer_parsed);
        // The tab's action is in place before its variable changes, so observers of that variable
        // find the two in agreement.
        tab->set_action(Tab11::Action::Close);
        tab->textvariable_connection.set(kOpen);
    } else if (textvariable_connection.get() == kClosed) {
        status_channel->setText(QStringLiteral("Канал закрыт"));
        device_name->clear();
        tab->set_action(Tab11::Action::Submit);
        tab->textvariable_connection.set(kClosed);
    }
}

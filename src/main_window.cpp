/*
 * Builds the main window: a notebook of ten tabs under a bar with the connection button, the
 * channel state and the device name. The window and the connection tab each hold an observed
 * caption that doubles as the link state, and an observer on each copies a change to the other, so
 * the button, the texts and the next action agree whichever side acted. Switching tabs stores the
 * index in config::tab_num and then refreshes the measurement and status tabs.
 */
#include "main_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "access.h"
#include "archives.h"
#include "config.h"
#include "measure.h"
#include "program_params.h"
#include "status.h"

namespace {
// The captions are also the state: the observers compare the observed texts with these strings.
// kClosed must equal the text Tab11 starts with, or a closed channel would not be recognised.
const QString kOpen = QStringLiteral("Разорвать");
const QString kClosed = QStringLiteral("Соединение");

// A page whose tab is not built yet: the title alone.
QWidget *blank_page(QWidget *parent) {
    return new QWidget(parent);
}
}  // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)"));
    setFixedSize(1250, 760);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    notebook = new QTabWidget(this);
    notebook->setFixedSize(1200, 670);

    peripheral_tab = blank_page(notebook);
    dispenser_tab = blank_page(notebook);
    archives_tab = new Tab4(notebook);
    measure_tab = new Tab5(notebook);
    status_tab = new Tab6(notebook);
    calibration_tab = blank_page(notebook);
    parameters_tab = blank_page(notebook);
    settings_tab = blank_page(notebook);
    parametres_prog_tab = new Tab11(notebook);
    signal_tab = blank_page(notebook);

    // The order here sets each page's index, the number stored in config::tab_num: 0 is the
    // connection tab and 3 the archives. traffic::tab_title lists these ten titles in the same
    // order.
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
    };
    for (const auto &[page, title] : pages) notebook->addTab(page, QString::fromUtf8(title));

    auto *bar = new QHBoxLayout;
    open_close_channel = new QPushButton(this);
    open_close_channel->setObjectName(QStringLiteral("open_close_channel"));
    // Ten digits wide plus a margin, fixed, so that the bar doesn't shift when the caption changes
    // between "Соединение" and "Разорвать".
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
    layout->addWidget(notebook);

    textvariable_connection.bind([this](const QString &t) { open_close_channel->setText(t); });
    connect(open_close_channel, &QPushButton::clicked, this, [this] {
        // The action is looked up at the click, so one connection serves every state. After
        // Tab11Submit nothing more is done here: the observer of the tab's text brings a new state
        // to this window.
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
    // Connected after the pages are added, because the first addTab already makes page 0 current
    // and signals it. The single shot at the end makes up for that missed call.
    connect(notebook, &QTabWidget::currentChanged, this, [this] { on_tab_change(); });

    // Observers are attached last: writes made while building run none.
    connect(notebook, &QTabWidget::currentChanged, this, [this] { tab_changed(); });
    // Each observer sets the other's text, so the exchange comes to rest only if setting a text
    // already held, or setting one from within an observer, notifies nobody. Keep that in mind
    // when changing ObservedText.
    textvariable_connection.observe([this] { change_connection_params(); });
    parametres_prog_tab->textvariable_connection.observe([this] { change_connection(); });

    // The notebook reports its first tab once the event loop runs.
    QTimer::singleShot(0, this, [this] { on_tab_change(); });
}

// Both callers store the current index first, so a tab called here can already read the new
// config::tab_num. Both tabs are called whichever page is in front.
void MainWindow::fan_out(bool parameters_first) {
    // Tabs of the fan-out hook in here as they are built, in this order:
    // doser, measure, status, then calibration and parameters (parameters
    // first after a device-kind change), then signal.
    measure_tab->change_tab_measure();
    status_tab->change_tab_status();
    (void)parameters_first;
}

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

void MainWindow::submit_change() {
    // A failed connect leaves caption and action as they were, so the next click tries again.
    if (!parametres_prog_tab->submit()) return;
    change_con_state();
}

void MainWindow::change_con_state() {
    // Setting the text runs change_connection_params, which carries the open state over to the
    // connection tab.
    textvariable_connection.set(kOpen);
    bar_action_ = BarAction::Close;
}

void MainWindow::close_connection() {
    config::return_code = -1;
    {
        // The inner block releases the mutex before the labels and observers below run; the wait
        // for it is on the window's thread.
        std::lock_guard lock(link_mutex);
        config::c_program.close_connection();
    }
    parametres_prog_tab->answer_label->setText(QStringLiteral("Соединение\nразорвано"));
    bar_action_ = BarAction::Tab11Submit;
    textvariable_connection.set(kClosed);
}

// From the tab to the window. A text that is neither caption changes nothing.
void MainWindow::change_connection() {
    Tab11 *tab = parametres_prog_tab;
    if (tab->textvariable_connection.get() == kOpen) {
        status_channel->setText(QStringLiteral("Канал открыт"));
        // The device name is copied once, here, so the tab must fill answer_parsed before it sets
        // its text to kOpen.
        device_name->setText(tab->answer_parsed);
        bar_action_ = BarAction::Close;
        textvariable_connection.set(kOpen);
    } else if (tab->textvariable_connection.get() == kClosed) {
        status_channel->setText(QStringLiteral("Канал закрыт"));
        device_name->clear();
        bar_action_ = BarAction::Tab11Submit;
        textvariable_connection.set(kClosed);
    }
}

// The reverse of change_connection: the window's text drives the tab.
void MainWindow::change_connection_params() {
    Tab11 *tab = parametres_prog_tab;
    if (textvariable_connection.get() == kOpen) {
        status_channel->setText(QStringLiteral("Канал открыт"));
        device_name->setText(tab->answer_parsed);
        // The action is set before the text, so whatever the text's observers call finds the tab's
        // button already meaning "close".
        tab->set_action(Tab11::Action::Close);
        tab->textvariable_connection.set(kOpen);
    } else if (textvariable_connection.get() == kClosed) {
        status_channel->setText(QStringLiteral("Канал закрыт"));
        device_name->clear();
        tab->set_action(Tab11::Action::Submit);
        tab->textvariable_connection.set(kClosed);
    }
}

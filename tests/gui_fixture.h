// The real window against the simulator, through the real library.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "engine/dialogs.h"
#include "engine/remembered.h"
#include "line/access.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/connection/program_params.h"

// Remembering on, in a settings place of the test's own in a temporary
// folder: nothing of the engineer's is read or changed. Made in a test's
// init(), dropped in its cleanup().
class OwnSettings {
public:
    OwnSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QCoreApplication::setOrganizationName(QString::fromLatin1(remembered::organisation));
        QCoreApplication::setApplicationName(QString::fromLatin1(remembered::application));
    }
    ~OwnSettings() { QCoreApplication::setOrganizationName({}); }
    OwnSettings(const OwnSettings &) = delete;
    OwnSettings &operator=(const OwnSettings &) = delete;

private:
    QTemporaryDir dir_;
};

struct GuiFixture {
    std::unique_ptr<sim::Simulator> sim;
    std::unique_ptr<MainWindow> window;

    explicit GuiFixture(sim::Options options = {}, const char *library = config::so_file) {
        std::string why;
        if (!config::load_library(library, why)) qFatal("library: %s", why.c_str());
        options.ticking = false;
        sim = std::make_unique<sim::Simulator>(options);
        if (!sim->start()) qFatal("simulator did not start");
        dialogs::set_answerer([](const dialogs::Shown &) { return true; });
        reset_state();
        window = std::make_unique<MainWindow>();
        window->show();
        QCoreApplication::processEvents();  // the first selection event
        tab()->COM_port_choice->setEditText(QString::fromStdString(sim->port()));
        tab()->wait_response->setText(QStringLiteral("0.3"));
    }
    ~GuiFixture() {
        if (window) {
            std::lock_guard lock(link_mutex);
            config::c_program.close_connection();
        }
        window.reset();
        dialogs::set_answerer({});
        sim->stop();
    }

    static void reset_state() {
        config::tab_num = 0;
        config::device_num = 1;
        config::number_of_retries = 1;
        config::number_channel = 0;
        config::configuration_dev = 0;
        config::configuration_device = 0;
        config::return_code = -1;
    }

    Tab11 *tab() const { return window->parametres_prog_tab; }
    QString label() const { return tab()->answer_label->text(); }
    // Waits until the connect or close under way has ended and reported.
    bool wait_link() {
        return QTest::qWaitFor([this] { return !tab()->link_busy(); }, 30000);
    }
    // Clicks `button` and waits for the connect or close it started.
    bool click_link(QAbstractButton *button) {
        button->click();
        return wait_link();
    }
    // Connects from the connection tab's button; true when it opened.
    bool connect_from_tab() {
        click_link(tab()->chanel_connection);
        return config::return_code == 0 && tab()->textvariable_connection.get() == "Разорвать";
    }
    void select_tab(int index) {
        window->notebook->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }
};

// Connected to the simulator from the connection tab, then tab `index`
// selected, with the request log and the recorded boxes emptied.
struct ConnectedFixture : GuiFixture {
    ConnectedFixture(sim::Options options, int index) : GuiFixture(options) {
        if (!connect_from_tab()) qFatal("no connection to the simulator");
        select_tab(index);
        sim->clear_log();
        dialogs::take_shown();
    }
};

// A polling tab at rest: no worker, "Старт чтения" enabled, "Стоп чтения" not.
template <typename Tab>
bool idle(Tab *tab) {
    return tab->poller().flag_read.load() == 0 && tab->start_read->isEnabled() &&
           !tab->stop_read->isEnabled();
}

// The first visible button under `page` with that object name or, failing
// that, that text (its mnemonic left out).
inline QPushButton *button_of(QWidget *page, const QString &name) {
    for (auto *b : page->findChildren<QPushButton *>())
        if (b->isVisible() && b->objectName() == name) return b;
    for (auto *b : page->findChildren<QPushButton *>())
        if (b->isVisible() && QString(b->text()).remove(u'&') == name) return b;
    return nullptr;
}

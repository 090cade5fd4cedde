// The window: connection bar above the notebook of twelve tabs, the mirroring
// of the link state and the tab-change fan-out.
#pragma once

#include <QWidget>

#include "engine/observed.h"

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QTimer;
class QLineEdit;
class QAction;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class Tab1;
class Tab3;
class Tab4;
class Tab5;
class Tab6;
class Tab7;
class Tab8;
class Tab10;
class Tab11;
class Tab12;
class TabArchiveDb;
class TabConfiguration;
class TrafficWindow;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void on_tab_change();
    void on_system_settings_change();
    void tab_changed();
    void submit_change();
    void change_con_state();
    void close_connection();
    void change_connection();
    void change_connection_params();

    QTabWidget *notebook = nullptr;
    QPushButton *open_close_channel = nullptr;
    QLineEdit *status_channel = nullptr;
    QLineEdit *device_name = nullptr;
    ObservedText textvariable_connection{QStringLiteral("Соединение")};

    Tab11 *parametres_prog_tab = nullptr;
    Tab1 *peripheral_tab = nullptr;
    Tab3 *dispenser_tab = nullptr;
    Tab4 *archives_tab = nullptr;
    Tab5 *measure_tab = nullptr;
    Tab6 *status_tab = nullptr;
    Tab7 *calibration_tab = nullptr;
    Tab8 *parameters_tab = nullptr;
    Tab10 *settings_tab = nullptr;
    Tab12 *signal_tab = nullptr;
    TabConfiguration *configuration_tab = nullptr;
    // "База архивов": reads the archive database, never the instrument.
    TabArchiveDb *archive_db_tab = nullptr;
    // The window's status line: short notes such as "Записано".
    QLabel *status_note = nullptr;
    // The traffic log, opened from the bar, and the link figures beside the
    // status line while the link is open.
    QPushButton *traffic_button = nullptr;
    // "Справка": the user guide (F1) and "О программе".
    QPushButton *help_button = nullptr;
    QAction *guide_action = nullptr;
    QAction *about_action = nullptr;
    TrafficWindow *traffic_window = nullptr;
    QLabel *link_stats = nullptr;
    QPushButton *stats_reset = nullptr;
    // Refreshes the figures; a timer calls it twice a second.
    void show_link_stats();
    // Why a poll or procedure ended by itself: stays in the status line
    // until the next note.
    void show_failure(const QString &why);

protected:
    // While a write runs, closes only when the engineer agrees. Every
    // worker ends before its next transaction; a calibration stop asked
    // for still goes out.
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fan_out(bool parameters_first);
    void build_traffic(QHBoxLayout *bar, QVBoxLayout *layout);

    enum class BarAction { SubmitChange, Close, Tab11Submit };
    BarAction bar_action_ = BarAction::SubmitChange;
    QTimer *note_timer_ = nullptr;
    // The failure the status line shows, until a poll runs again.
    QString failure_;
    bool placed_ = false;
};

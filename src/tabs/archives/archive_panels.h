// The panels of the archive sub-tabs. Every field edits the tab's shared
// value, so a value typed on one sub-tab is there on the others. A panel
// only reports its buttons: what they do is the tab's.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

#include "core/archive_plan.h"

class ArchiveModel;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The values that every panel showing such a field shares.
struct ArchiveFields {
    QString from, to, last_time, archive_period, read_period, first;
    std::array<QString, 4> count;  // doser, abnormal, failure, mode change
    int channel = 0, archive = 0;
    bool all_archives = false, all_journals = false;
};

// Which of the four counts sub-tab `tab` edits; -1 for none.
int count_index(SubTab tab);

// Widgets of a panel; null where the panel has none.
struct ArchivePanelWidgets {
    QWidget *frame = nullptr;
    QLabel *last_time = nullptr;       // beside "Время последней записи"
    QLabel *archive_period = nullptr;  // beside "Период архивации"
    QPushButton *get = nullptr;        // "Получить"
    QLineEdit *from = nullptr, *to = nullptr, *period = nullptr;
    QComboBox *choice = nullptr;
    QLineEdit *first = nullptr, *count = nullptr;
    QPushButton *read = nullptr, *cancel = nullptr, *save = nullptr;
    QPushButton *save_db = nullptr;  // "Сохранить в базу"
    QLabel *progress = nullptr;
    QTableView *table = nullptr;
    ArchiveModel *model = nullptr;
    QCheckBox *all_archives = nullptr, *all_journals = nullptr;
    QPushButton *clean = nullptr;  // "Очистить"
};

class ArchivePanel : public QWidget {
    Q_OBJECT
public:
    // `fields` outlives the panel.
    ArchivePanel(SubTab tab, ArchiveFields &fields, QWidget *parent);
    const ArchivePanelWidgets &widgets() const { return w_; }

signals:
    // "Получить"; `free` on the free-period panel, which also shows the
    // archiving period.
    void get_pressed(bool free);
    void read_pressed();
    void cancel_pressed();
    void save_pressed();
    void save_db_pressed();
    void clean_pressed();

private:
    void create_frame_date(QGridLayout *grid);
    void create_frame_free(QGridLayout *grid);
    void create_frame_dose_ns(QGridLayout *grid);
    void create_frame_reject_change_mode(QGridLayout *grid, int row);
    void create_frame_clean(QGridLayout *grid);
    void add_last_time(QGridLayout *grid, bool free);
    void add_range(QGridLayout *grid);
    void add_progress(QGridLayout *grid, int row, bool with_period);
    void add_table();

    SubTab tab_;
    ArchiveFields &fields_;
    ArchivePanelWidgets w_;
};

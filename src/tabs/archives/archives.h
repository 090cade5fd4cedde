// Archives tab: eleven archive sub-tabs, each panel rebuilt on selection;
// reading, the record tables, export and cleaning.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>

#include "core/archive_plan.h"
#include "engine/job_runner.h"
#include "tabs/archives/archive_worker.h"

class ArchiveModel;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

class Tab4 : public QWidget {
    Q_OBJECT
public:
    explicit Tab4(QWidget *parent = nullptr);
    ~Tab4() override;

    void select_tab_archive(int index);
    void read_perid_archivation_nofree();
    void read_perid_archivation_free();
    void cleanarchive();
    void process_archive_settings();
    void cancelarchive();
    void write_data_to_file();

    // A read worker is alive (also one finishing its last request).
    bool reading() const { return reader_->running(); }
    SubTab tab_id = SubTab::hourly;

    QTabWidget *archive_notebook = nullptr;

    // Widgets of the current panel; null where the panel has none.
    struct Panel {
        QWidget *frame = nullptr;
        QLabel *last_time = nullptr;       // beside "Время последней записи"
        QLabel *archive_period = nullptr;  // beside "Период архивации"
        QPushButton *get = nullptr;        // "Получить"
        QLineEdit *from = nullptr, *to = nullptr, *period = nullptr;
        QComboBox *choice = nullptr;
        QLineEdit *first = nullptr, *count = nullptr;
        QPushButton *read = nullptr, *cancel = nullptr, *save = nullptr;
        QLabel *progress = nullptr;
        QTableView *table = nullptr;
        ArchiveModel *model = nullptr;
        QCheckBox *all_archives = nullptr, *all_journals = nullptr;
        QPushButton *clean = nullptr;  // "Очистить"
    };
    const Panel &panel() const { return panel_; }

private:
    // The values that every panel showing such a field shares.
    struct Fields {
        QString from, to, last_time, archive_period, read_period, first;
        std::array<QString, 4> count;  // doser, abnormal, failure, mode change
        int channel = 0, archive = 0;
        bool all_archives = false, all_journals = false;
    };

    void create_frame_date(QGridLayout *grid);
    void create_frame_free(QGridLayout *grid);
    void create_frame_dose_ns(QGridLayout *grid);
    void create_frame_reject_change_mode(QGridLayout *grid, int row);
    void create_frame_clean(QGridLayout *grid);
    void add_range(QGridLayout *grid);
    void add_progress(QGridLayout *grid, int row, bool with_period);
    void add_table(Table table);
    // "Получить" as a job; `free` also reads the archiving period.
    void get_last_time(bool free);
    // Which of the four counts the sub-tab edits; -1 for none.
    int count_index() const;
    ReadInputs inputs() const;
    void set_idle();
    bool current(int panel) const { return panel == panel_serial_; }

    Fields fields_;
    Panel panel_;
    int panel_serial_ = 0;
    ArchiveStore store_;
    // After the store: its worker is joined before the lists go.
    std::unique_ptr<ArchiveReader> reader_;
    // "Получить" and the clean; last, so its jobs end before what they show.
    JobRunner jobs_;
};

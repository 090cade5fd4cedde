// Archives tab: eleven archive sub-tabs, each panel rebuilt on selection;
// reading, the record tables, export and cleaning.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/archive_plan.h"
#include "engine/job_runner.h"
#include "tabs/archives/archive_panels.h"
#include "tabs/archives/archive_worker.h"

class QTabWidget;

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
    // "Сохранить в базу": the rows read into the archive database, as the
    // collector stores them, under the connected instrument's identification.
    void write_data_to_db();
    void set_identification(std::function<QString()> identification) {
        identification_ = std::move(identification);
    }

    // A read worker is alive (also one finishing its last request).
    bool reading() const { return reader_->running(); }
    SubTab tab_id = SubTab::hourly;

    QTabWidget *archive_notebook = nullptr;

    // Widgets of the current panel; null where the panel has none.
    using Panel = ArchivePanelWidgets;
    const Panel &panel() const { return panel_; }

private:
    // "Получить" as a job; `free` also reads the archiving period.
    void get_last_time(bool free);
    ReadInputs inputs() const;
    void set_idle();
    bool current(int panel) const { return panel == panel_serial_; }

    std::function<QString()> identification_;
    ArchiveFields fields_;
    Panel panel_;
    int panel_serial_ = 0;
    ArchiveStore store_;
    // After the store: its worker is joined before the lists go.
    std::unique_ptr<ArchiveReadWorker> reader_;
    // "Получить" and the clean; last, so its jobs end before what they show.
    JobRunner jobs_;
};

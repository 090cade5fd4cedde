// "База архивов": what the collector stored, without SQL. The instruments
// with what was collected of them and what is missing; one instrument's
// records in the archive tab's table with a chart; the completeness of a
// periodic archive as month grids and a list. Every query runs on the
// tab's job thread with a connection of its own; nothing goes to the
// instrument.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/archive_db.h"
#include "engine/job_runner.h"

class ArchiveModel;
class CompletenessView;
class DbTableChunk;
class InstrumentFilter;
class InstrumentListModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class RecordChart;

class TabArchiveDb : public QWidget {
    Q_OBJECT
public:
    explicit TabArchiveDb(QWidget *parent = nullptr);
    ~TabArchiveDb() override;

    // "Открыть": the list from the database named in `location` (empty:
    // the default SQLite file).
    void open_database();
    // The list again, and the chosen instrument's pages.
    void refresh();
    // Shows the instrument's records and completeness; -1: none.
    void choose(int64_t instrument);
    void save_csv();
    // "Отчёт о потреблении" of the month chosen, for the chosen instrument
    // or all of them, as PDF or CSV; confirmed in the status line.
    void save_report(bool pdf);
    // A query is queued or running, or its results are still on their way.
    bool busy() const { return running_ > 0; }

    QLineEdit *location = nullptr;
    QPushButton *open_button = nullptr;
    QComboBox *archive = nullptr;
    QDateEdit *from = nullptr, *to = nullptr;
    QLabel *state = nullptr;  // what the last query did, or why it failed
    QTabWidget *pages = nullptr;
    // "Приборы"
    QLineEdit *filter = nullptr;
    QTableView *instruments = nullptr;
    InstrumentListModel *instrument_model = nullptr;
    InstrumentFilter *instrument_filter = nullptr;
    // "Записи"
    QLabel *records_title = nullptr;
    QPushButton *save = nullptr;
    QTableView *records = nullptr;
    ArchiveModel *records_model = nullptr;
    RecordChart *chart = nullptr;
    // "Полнота"
    CompletenessView *completeness = nullptr;
    // "Отчёт о потреблении"
    QDateEdit *report_month = nullptr;
    QComboBox *report_scope = nullptr;  // the chosen instrument, or all
    QPushButton *report_pdf = nullptr, *report_csv = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    DbTarget target() const;
    int chosen_archive() const;
    int64_t range_from() const;
    int64_t range_to() const;
    void failed(const QString &text, bool box);
    void new_records_model(int archive);
    void follow_selection();
    // Through the runner; `done` and what the job posted have been shown
    // once busy() turns false.
    void submit(JobRunner::Work work, std::function<void()> done, int key);
    // A step of showing the chosen instrument, run in a later turn of the
    // event loop unless another was chosen meanwhile; counted by busy().
    void later(std::function<void()> step);

    int64_t instrument_ = -1;
    bool opened_ = false;  // a list came from the database named
    bool shown_once_ = false;
    std::shared_ptr<const DbTableChunk> shown_rows_;
    int shown_archive_ = 0;
    int running_ = 0;
    int shown_serial_ = 0;
    // Last: its jobs end before the widgets they fill.
    JobRunner jobs_;
};

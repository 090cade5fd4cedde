// "Журнал обмена": the traffic log in a window of its own, a table over the
// log's ring that takes its entries in batches, with filters, pause, clear
// and save.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "engine/job_runner.h"
#include "line/traffic_log.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

// The window's rows are positions in the log's ring, not copies: an entry is
// read from the ring when its row is shown. Unfiltered, the rows are the
// range of sequence numbers taken; filtered, those of the range that pass.
class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrafficModel(traffic::Log &log, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Lets go the rows the ring no longer holds, then takes at most `max`
    // entries after the last one taken. True when rows came.
    bool take(size_t max);
    // Lets go the rows the ring no longer holds.
    void trim();
    // No rows; what comes next is taken.
    void clear();
    void set_filter(const traffic::Filter &filter);
    const traffic::Filter &filter() const { return filter_; }
    // The range of sequence numbers taken; empty when first > last.
    uint64_t first_taken() const { return first_; }
    uint64_t last_taken() const { return last_; }
    uint64_t seq(int row) const;
    // A copy of the entry of `row`; false when the ring let it go.
    bool entry(int row, traffic::Entry &out) const;

private:
    traffic::Log &log_;
    traffic::Filter filter_;
    uint64_t first_ = 1;
    uint64_t last_ = 0;
    // Filtered: the rows from head_ on. The front is let go by moving
    // head_, and the vector is shifted now and then, never one by one.
    std::vector<uint64_t> rows_;
    size_t head_ = 0;
    std::vector<uint64_t> batch_;
    // The row being painted, read once for all its cells.
    mutable traffic::Entry cached_;
    mutable uint64_t cached_seq_ = 0;
    mutable bool cached_held_ = false;
};

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    // The filters come back as they were last set (QSettings "traffic/").
    explicit TrafficWindow(QWidget *parent = nullptr, traffic::Log &log = traffic::log());

    // Takes what the log holds beyond the rows shown, one batch; the timer
    // calls it while the window is shown and not paused.
    void fetch();
    void save();
    void clear();
    // The selected rows to the clipboard, each cell whole.
    void copy();

    QLabel *stats = nullptr;
    QCheckBox *errors_only = nullptr;
    QComboBox *tab_filter = nullptr;
    QPushButton *pause = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *save_button = nullptr;
    QTableView *view = nullptr;
    TrafficModel *model = nullptr;
    QAction *copy_rows = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restore_filter();
    void filter_changed();

    traffic::Log &log_;
    QTimer *timer_ = nullptr;
    JobRunner jobs_;
};

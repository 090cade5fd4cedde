// "Журнал обмена": the traffic log in a window of its own, a table over the
// log's entries that takes them in batches, with filters, pause, clear and
// save.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <deque>

#include "engine/job_runner.h"
#include "line/traffic_log.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

class TrafficModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrafficModel(size_t capacity, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Adds a batch at the end, dropping the oldest rows beyond the capacity.
    void append(std::vector<traffic::Entry> batch);
    void clear();
    const traffic::Entry &entry(int row) const { return rows_[size_t(row)]; }

private:
    const size_t capacity_;
    std::deque<traffic::Entry> rows_;
};

// Rows of one tab (-1: all) and, when asked, failures only.
class TrafficFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void set_errors_only(bool on);
    void set_tab(int tab);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    bool errors_only_ = false;
    int tab_ = -1;
};

class TrafficWindow : public QWidget {
    Q_OBJECT
public:
    explicit TrafficWindow(QWidget *parent = nullptr);

    // Takes what the log holds beyond the rows shown, one batch; the timer
    // calls it while the window is shown and not paused.
    void fetch();
    void save();
    void clear();

    QLabel *stats = nullptr;
    QCheckBox *errors_only = nullptr;
    QComboBox *tab_filter = nullptr;
    QPushButton *pause = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *save_button = nullptr;
    QTableView *view = nullptr;
    TrafficModel *model = nullptr;
    TrafficFilter *filter = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *timer_ = nullptr;
    uint64_t shown_seq_ = 0;
    JobRunner jobs_;
};

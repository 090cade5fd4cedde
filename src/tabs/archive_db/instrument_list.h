// The instruments of the archive database as a sortable table: who, where
// last seen, what was collected and what is missing. An instrument silent
// for over a day stands out, its tip saying since when.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <vector>

#include "engine/archive_query.h"

class InstrumentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { who, line, address, last_seen, last_ok, missing, failed, last_error, columns };
    // The key each column sorts by: times and counts as numbers.
    static constexpr int sort_role = Qt::UserRole;

    explicit InstrumentListModel(QObject *parent = nullptr);

    // `archive` is the one whose last collection and missing periods show.
    void set(std::vector<InstrumentSummary> rows, int archive, QDateTime now_utc);
    const InstrumentSummary *at(int row) const;
    bool stale(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant display(const InstrumentSummary &s, int column) const;
    QVariant sort_key(const InstrumentSummary &s, int column) const;
    QString stale_tip(const InstrumentSummary &s) const;
    // Every archive's last good collection.
    QString collected_tip(const InstrumentSummary &s) const;

    std::vector<InstrumentSummary> rows_;
    int archive_ = 0;
    QDateTime now_;
};

// A text filter over every column, and a sort by the model's keys.
class InstrumentFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit InstrumentFilter(QObject *parent = nullptr);
};

// The archive's name as the list of archives shows it.
QString archive_name(int archive);

// A time of the collection PC (UTC) as the engineer reads it: local.
QString db_time_text(const QDateTime &utc);

/*
 * Holds the table's rows as lists of ready texts and serves them to a view. append() adds a batch
 * at the end under one insert notice and clear() drops everything under one reset, so the view is
 * told once per batch, not per row.
 */
#include "archive_model.h"

#include <iterator>

ArchiveModel::ArchiveModel(QStringList headings, QObject *parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)) {}

void ArchiveModel::append(std::vector<QStringList> rows) {
    if (rows.empty()) return;
    const int first = int(rows_.size());
    // The last row is inclusive: 50 rows added to 100 are announced as 100 to 149. An empty batch
    // would give a last before the first, hence the early return.
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void ArchiveModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    endResetModel();
}

int ArchiveModel::rowCount(const QModelIndex &parent) const {
    // A flat table: cells have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ArchiveModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(headings_.size());
}

QVariant ArchiveModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const QStringList &cells = rows_[size_t(index.row())];
    // A row may have fewer cells than there are headings; the rest show as empty.
    return index.column() < cells.size() ? cells[index.column()] : QString();
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section >= 0 && section < headings_.size() ? headings_[section] : QVariant();
}

// The record table's rows: a model that takes rows in batches, so a long
// read never makes the view lay out a widget per cell.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ArchiveModel(QStringList headings, QObject *parent = nullptr);

    void append(std::vector<QStringList> rows);
    void clear();
    const QStringList &row(int index) const { return rows_[size_t(index)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList headings_;
    // Rows share their texts with the export lists (implicit sharing).
    std::vector<QStringList> rows_;
};

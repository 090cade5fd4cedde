// The record table's rows: a model that takes rows in batches, so a long
// read never makes the view lay out a widget per cell.
#pragma once

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QStringList>
#include <vector>

class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Cells are measured in `font`, the view's.
    ArchiveModel(QStringList headings, const QFont &font, QObject *parent = nullptr);

    void append(std::vector<QStringList> rows);
    void clear();
    const QStringList &row(int index) const { return rows_[size_t(index)]; }

    // Wide enough for the heading and the widest text the column has held,
    // up to a limit; a cell cut at the limit has its full text as a tooltip.
    int column_width(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    void column_width_changed(int column, int width);

private:
    void measure_headings();

    QStringList headings_;
    QFontMetrics metrics_;
    std::vector<int> text_widths_;    // widest text seen, pixels
    std::vector<qsizetype> longest_;  // its length in characters
    // Rows share their texts with the export lists (implicit sharing).
    std::vector<QStringList> rows_;
};

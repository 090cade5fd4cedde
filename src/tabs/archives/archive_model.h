// The record table's rows: a model that takes rows in chunks, so a long
// read never makes the view lay out a widget per cell, and makes a row's
// texts only when the view asks for them.
#pragma once

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "core/archive_records.h"

class QTableView;

class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Cells are measured in `font`, the view's.
    ArchiveModel(QStringList headings, const QFont &font, QObject *parent = nullptr);

    void append(const std::vector<std::shared_ptr<const RowChunk>> &chunks);
    template <class Chunk>
    void append(const std::vector<std::shared_ptr<const Chunk>> &chunks) {
        append(std::vector<std::shared_ptr<const RowChunk>>(chunks.begin(), chunks.end()));
    }
    void clear();
    QStringList row(int index) const;
    // The row goes to the export list (as archive_line_stored decides).
    bool stored(int index) const;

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
    // The chunk holding row `index` and the row's place in it; null when
    // there is no such row.
    std::pair<const RowChunk *, int> locate(int index) const;

    QStringList headings_;
    QFontMetrics metrics_;
    std::vector<int> text_widths_;    // widest text seen, pixels
    std::vector<qsizetype> longest_;  // its length in characters
    // The chunks share their rows with the export lists; ends_[i] is the
    // number of rows up to the end of chunks_[i].
    std::vector<std::shared_ptr<const RowChunk>> chunks_;
    std::vector<int> ends_;
    // The view asks for a row's cells one by one: the last row made is kept.
    mutable int cached_row_ = -1;
    mutable QStringList cached_cells_;
};

// Sets `table` up to show `model` as the archive tab shows its records:
// plain cells, fixed row heights, columns as wide as the model measures.
void show_records(QTableView *table, ArchiveModel *model);

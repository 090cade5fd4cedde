/*
 * Keeps rows as shared chunks and finds a row by binary search over the running row counts.
 * append() measures the new texts, inserts the rows and only then reports the changed widths;
 * clear() drops the rows and returns to the widths of the headings. The view reads cells through
 * data(), which makes a whole row's texts at once and caches them for the neighbouring cells.
 * show_records() ties the width signal to the table's header.
 */
#include "tabs/archives/archive_model.h"

#include "engine/text_cells.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <iterator>

namespace {

// Room for the cell's margins and the grid line.
constexpr int padding = 16;
// A text wider than this (no instrument text is) is cut rather than
// pushing the other columns out of sight.
constexpr int widest_column = 480;

}  // namespace

ArchiveModel::ArchiveModel(QStringList headings, const QFont &font, QObject *parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)), metrics_(font) {
    measure_headings();
}

// The lengths start at 0, not at the headings' lengths, so the first non-empty text in a column is
// measured even when it has fewer characters than the heading. The maximum in append() still keeps
// the heading's width.
void ArchiveModel::measure_headings() {
    text_widths_.assign(size_t(headings_.size()), 0);
    longest_.assign(size_t(headings_.size()), 0);
    for (qsizetype c = 0; c < headings_.size(); ++c)
        text_widths_[size_t(c)] = metrics_.horizontalAdvance(headings_[c]);
}

// The limit applies after the padding: a text of 100 pixels gives 116, one of 470 gives 480.
int ArchiveModel::column_width(int column) const {
    if (column < 0 || size_t(column) >= text_widths_.size()) return 0;
    return std::min(text_widths_[size_t(column)] + padding, widest_column);
}

// Null and empty chunks are allowed. The total is counted first because the view must be told the
// exact range of new rows before they are added, and an empty insertion must not be announced.
void ArchiveModel::append(const std::vector<std::shared_ptr<const RowChunk>> &chunks) {
    int added = 0;
    for (const auto &chunk : chunks) added += chunk ? chunk->size() : 0;
    if (added == 0) return;
    // Only a text longer than any before is measured: rows of one kind
    // repeat their lengths, so a long read measures a handful of cells.
    std::vector<int> before(text_widths_.size());
    for (size_t c = 0; c < before.size(); ++c) before[c] = column_width(int(c));
    for (const auto &chunk : chunks) {
        if (!chunk) continue;
        const QStringList cells = chunk->longest_cells();
        // A chunk may have more or fewer cells than there are headings; only the columns both have
        // are measured.
        const size_t n = std::min(size_t(cells.size()), text_widths_.size());
        for (size_t c = 0; c < n; ++c) {
            const QString &text = cells[qsizetype(c)];
            if (text.size() <= longest_[c]) continue;
            longest_[c] = text.size();
            text_widths_[c] = std::max(text_widths_[c], metrics_.horizontalAdvance(text));
        }
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + added - 1);
    for (const auto &chunk : chunks) {
        if (!chunk || chunk->size() == 0) continue;
        // rowCount() reads the last end, so it grows with each pass: chunks of 3 and 4 rows give
        // the ends 3 and 7. The two vectors must be extended together.
        ends_.push_back(rowCount() + chunk->size());
        chunks_.push_back(chunk);
    }
    endInsertRows();
    // Listeners hear of a width only if the visible result changed; growth beyond the limit is
    // silent.
    for (size_t c = 0; c < before.size(); ++c)
        if (column_width(int(c)) != before[c])
            emit column_width_changed(int(c), column_width(int(c)));
}

// Finds the first end greater than the index. With ends 3 and 7, row 2 is place 2 of the first
// chunk and row 3 is place 0 of the second. The pointer is owned by chunks_ and does not outlive
// clear().
std::pair<const RowChunk *, int> ArchiveModel::locate(int index) const {
    const auto end = std::upper_bound(ends_.begin(), ends_.end(), index);
    if (index < 0 || end == ends_.end()) return {nullptr, 0};
    const size_t chunk = size_t(end - ends_.begin());
    const int start = chunk == 0 ? 0 : ends_[chunk - 1];
    return {chunks_[chunk].get(), index - start};
}

// Appending leaves the cache valid, since existing rows keep their indexes; clear() must reset it,
// or row 0 of the next read could show old texts. An index of -1 gives an empty list either way.
QStringList ArchiveModel::row(int index) const {
    if (index == cached_row_) return cached_cells_;
    const auto [chunk, at] = locate(index);
    if (!chunk) return {};
    cached_cells_ = chunk->cells(at);
    cached_row_ = index;
    return cached_cells_;
}

bool ArchiveModel::stored(int index) const {
    const auto [chunk, at] = locate(index);
    return chunk && chunk->stored(at);
}

void ArchiveModel::clear() {
    // Without chunks the widths are still those of the headings, so there is nothing to undo.
    if (chunks_.empty()) return;
    beginResetModel();
    chunks_.clear();
    // clear() alone would keep the vector's capacity after a long read.
    chunks_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
    cached_row_ = -1;
    cached_cells_.clear();
    endResetModel();
    std::vector<int> before(text_widths_.size());
    for (size_t c = 0; c < before.size(); ++c) before[c] = column_width(int(c));
    measure_headings();
    for (size_t c = 0; c < before.size(); ++c)
        if (column_width(int(c)) != before[c])
            emit column_width_changed(int(c), column_width(int(c)));
}

int ArchiveModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || ends_.empty() ? 0 : ends_.back();
}

int ArchiveModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(headings_.size());
}

// A row with fewer cells than the table has columns shows empty text in the rest. The tooltip adds
// the same padding as column_width(), so a text that just fits gets none.
QVariant ArchiveModel::data(const QModelIndex &index, int role) const {
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()) return {};
    const QStringList cells = row(index.row());
    const QString text = index.column() < cells.size() ? cells[index.column()] : QString();
    if (role == Qt::DisplayRole) return text;
    // Measured only when the pointer rests on the cell.
    const bool cut = metrics_.horizontalAdvance(text) + padding > column_width(index.column());
    return cut ? QVariant(text) : QVariant();
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section >= 0 && section < headings_.size() ? headings_[section] : QVariant();
}

// The model must be set first: until then the header has no sections to resize. The loop applies
// the widths already known, and the connection brings the later ones.
void show_records(QTableView *table, ArchiveModel *model) {
    table->setModel(model);
    draw_plainly(table);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fixed sizes: a long read never makes the view measure its cells. The
    // model widens a column when a wider text comes.
    QHeaderView *rows = table->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(table->fontMetrics().height() + 6);
    QHeaderView *columns = table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < model->columnCount(); ++c)
        columns->resizeSection(c, model->column_width(c));
    QObject::connect(model, &ArchiveModel::column_width_changed, columns,
                     &QHeaderView::resizeSection);
}

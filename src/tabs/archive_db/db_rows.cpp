/*
 * Merges the stored records and the periods marked absent into one list of row sources, from which
 * a row's texts are made when asked for.
 */
#include "tabs/archive_db/db_rows.h"

DbTableChunk::DbTableChunk(std::shared_ptr<const DbRecordChunk> records,
                           const Completeness *periods, int archive)
    : records_(std::move(records)) {
    const int count = records_ ? records_->size() : 0;
    columns_ = int(table_headings(table_of(archive)).size());
    numbered_here_ = periodic_archive(archive);
    source_.reserve(size_t(count));
    // Both lists are walked once, so both must ascend in time. Records at 1 and 3 with an absent
    // period starting at 2 give the sources 0, -1, 1.
    int r = 0;
    if (periods)
        for (const PeriodStatus &p : periods->periods) {
            if (p.state != PeriodState::absent) continue;
            while (r < count && records_->at[size_t(r)] < p.start) source_.push_back(r++);
            source_.push_back(-1);
        }
    while (r < count) source_.push_back(r++);
    longest_ = RowChunk::longest_cells();
}

QStringList DbTableChunk::cells(int row) const {
    const int source = source_[size_t(row)];
    if (source < 0) return QStringList(columns_, no_archive_entry);
    QStringList cells = records_->cells(source);
    // A read by time numbers its rows from 1, absent ones included.
    if (numbered_here_ && !cells.isEmpty()) cells[0] = QString::number(row + 1);
    return cells;
}

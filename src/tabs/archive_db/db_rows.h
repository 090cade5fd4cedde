// One instrument's records from the database as the archive tab's table
// shows them: the periods the instrument marked absent between them, as
// "Архивная запись отсутствует", and the rows numbered as a read by time
// numbers them, so the table and its export are the tab's own.
#pragma once

#include <memory>
#include <vector>

#include "core/archive_records.h"
#include "engine/archive_query.h"
#include "engine/completeness.h"

class DbTableChunk : public RowChunk {
public:
    // `periods`: the archive's completeness over the same range, or null
    // for an archive without periods.
    DbTableChunk(std::shared_ptr<const DbRecordChunk> records, const Completeness *periods,
                 int archive);
    int size() const override { return int(source_.size()); }
    QStringList cells(int row) const override;
    // Absent rows show but are not exported, as on the archive tab.
    bool stored(int row) const override { return source_[size_t(row)] >= 0; }
    // Measured when made, on the job thread: the window sizes its columns
    // without making every row's texts.
    QStringList longest_cells() const override { return longest_; }

private:
    std::shared_ptr<const DbRecordChunk> records_;
    std::vector<int> source_;  // per row, the record's row; -1: marked absent
    int columns_ = 0;
    bool numbered_here_ = false;
    QStringList longest_;
};

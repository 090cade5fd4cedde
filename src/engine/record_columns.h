// The record tables' columns in the archive database: stable lower-case
// ASCII names that carry their unit, one per heading of the archive table
// and of the export (kept beside each column as its heading), so that other
// tools read the records without knowing the screen's texts.
#pragma once

#include <QString>
#include <QStringList>

#include "core/archive_records.h"

struct RecordColumn {
    QString name;     // "ch1_forward_m3"
    QString heading;  // the export's heading: "Vplus(1k). м3"
    QString unit;     // "m3", "s", "degC"; empty: none (times, flags, texts)
};

// In the order of table_headings(table).
QList<RecordColumn> record_columns(Table table);
QStringList record_column_names(Table table);

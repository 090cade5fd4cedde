// The archive database's tables: made at the first open, versioned, and
// brought forward from the versions before in one transaction, the same on
// SQLite and PostgreSQL.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "core/archive_records.h"

namespace archive_schema {

// This program's schema version (docs/SCHEMA.md).
// 1: instruments by their text alone; situations still on with 1970 and "-";
//    record columns named by the export's headings.
// 2: instruments also by name or place, with the first and last line and
//    address they were seen at; unknown removal times null; record columns
//    of lower-case ASCII names with their unit, headings in record_columns.
inline constexpr int version = 2;

// Makes the schema of the open connection, or brings it to this program's
// version. False with `error` set: nothing changed, or the database is of a
// newer version.
bool bring(QSqlDatabase db, bool postgres, QString &error);

// The removal time of a situation or failure record, and its kind: NULL
// while the situation is still on.
QString removal_column(Table table);
QString event_column(Table table);

}  // namespace archive_schema

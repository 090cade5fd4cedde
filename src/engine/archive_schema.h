// The archive database's tables: made at the first open, versioned, and
// brought forward from the versions before in one transaction, the same on
// SQLite and PostgreSQL.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "core/archive_records.h"

namespace archive_schema {

// Makes the schema of the open connection, or brings it to this program's
// version. False with `error` set: nothing changed, or the database is of a
// newer version.
bool bring(QSqlDatabase db, bool postgres, QString &error);

// The removal time of a situation or failure record, and its kind: NULL
// while the situation is still on.
QString removal_column(Table table);
QString event_column(Table table);

}  // namespace archive_schema

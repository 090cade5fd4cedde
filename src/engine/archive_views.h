// Views of the archive database for tools that read it with SQL: records
// with their instrument, daily consumption, and what was collected.
#pragma once

class QSqlQuery;

// Creates or replaces the views; called by the schema code in its
// transaction whenever the schema is current. A role that may not (not the
// views' owner) is warned and goes on; false only when the transaction
// itself failed.
bool create_archive_views(QSqlQuery &q, bool postgres);

// The archive export file: one header line, then one line per stored row;
// fields separated by ";", cp1251, CR LF after every line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "core/archive_records.h"

// Header fields of a table's file. The totals and free-period volume
// fields end in ". м3" where the screen shows ", м3".
QStringList export_header(Table table);

// A field quoted only when it holds ";", '"', CR or LF, inner quotes doubled.
QString csv_field(const QString &field);
// The whole file: the header line and the rows, encoded.
QByteArray export_bytes(Table table, const ArchiveRows &rows);

// The chosen name with ".csv" added when it has no extension.
QString with_csv_suffix(const QString &path);

// Writes to a temporary file beside `path` and renames it over `path` only
// when everything was written: a failed save leaves the old file as it
// was. False on failure, with the system's reason in `why` if given.
bool save_export(const QString &path, const QByteArray &bytes, QString *why = nullptr);
// The file of `table` from the stored records of `chunks`, decoded while
// it is written. Any thread.
bool save_export(const QString &path, Table table, const RecordChunks &chunks,
                 QString *why = nullptr);
// The same of rows kept in any form (the archive database's): the rows each
// chunk marks stored, with the cells it shows.
using RowChunks = std::vector<std::shared_ptr<const RowChunk>>;
bool save_export_rows(const QString &path, Table table, const RowChunks &chunks,
                      QString *why = nullptr);

/*
 * Turns archive tables into export files, either as bytes built in memory or written block by
 * block from chunks. Both ways form their lines with append_line(), so header, quoting and
 * encoding are the same, and both save through save_with(), which commits only after all writes
 * succeed. The chunk versions differ only in the small function that walks one chunk and hands its
 * stored rows to the writer.
 */
#include "core/archive_export.h"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <functional>

#include "core/cp1251.h"

QStringList export_header(Table table) {
    QStringList header = table_headings(table);
    if (table == Table::totals || table == Table::free_period)
        header.replaceInStrings(QStringLiteral(", м3"), QStringLiteral(". м3"));
    return header;
}

QString csv_field(const QString &field) {
    static const QString special = QStringLiteral(";\"\r\n");
    if (std::none_of(field.begin(), field.end(), [](QChar c) { return special.contains(c); }))
        return field;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b;c becomes "a""b;c".
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

void append_line(QByteArray &out, const QStringList &fields) {
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) line += QLatin1Char(';');
        line += csv_field(fields[i]);
    }
    out += to_cp1251(line);
    out += "\r\n";
}

}  // namespace

// Every row given is written; unlike the chunk versions, there is no stored mark to check here.
QByteArray export_bytes(Table table, const ArchiveRows &rows) {
    QByteArray out;
    append_line(out, export_header(table));
    for (const QStringList &row : rows) append_line(out, row);
    return out;
}

QString with_csv_suffix(const QString &path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".csv") : path;
}

namespace {

bool save_with(const QString &path, QString *why, const std::function<bool(QSaveFile &)> &write) {
    QSaveFile file(path);
    // The order matters: a failed open or write skips commit(), and QSaveFile then discards its
    // temporary file when it is destroyed. `why` is set only on failure.
    const bool saved = file.open(QIODevice::WriteOnly) && write(file) && file.commit();
    if (!saved && why) *why = file.errorString();
    return saved;
}

bool write_all(QSaveFile &file, const QByteArray &bytes) {
    // A short write counts as a failure, as does the -1 of an error.
    return file.write(bytes) == bytes.size();
}

}  // namespace

bool save_export(const QString &path, const QByteArray &bytes, QString *why) {
    return save_with(path, why, [&](QSaveFile &file) { return write_all(file, bytes); });
}

namespace {

// Writes in blocks, so a file of 200,000 rows never sits whole in memory.
template <class Chunks, class Rows>
bool save_rows(const QString &path, Table table, const Chunks &chunks, QString *why, Rows rows) {
    // `rows` calls the inner function once per line and must stop and return false when that does,
    // so a full disk ends the save early. The chunk pointers are followed unchecked and must not
    // be null.
    return save_with(path, why, [&](QSaveFile &file) {
        constexpr qsizetype block = 256 * 1024;
        QByteArray out;
        out.reserve(block + 4096);
        append_line(out, export_header(table));
        for (const auto &chunk : chunks) {
            const bool written = rows(*chunk, [&](const QStringList &cells) {
                append_line(out, cells);
                // Checked after the line is added, so a block is at least 262144 bytes and always
                // ends at a line's end.
                if (out.size() < block) return true;
                const bool ok = write_all(file, out);
                out.clear();
                return ok;
            });
            if (!written) return false;
        }
        // The remainder, or just the header when no row was stored. It can be empty if the last
        // line filled a block; writing zero bytes then counts as success.
        return write_all(file, out);
    });
}

}  // namespace

bool save_export(const QString &path, Table table, const RecordChunks &chunks, QString *why) {
    return save_rows(path, table, chunks, why, [](const RecordChunk &chunk, auto line) {
        // The stored mark is tested first, so cells() is not called for a record that will be left
        // out.
        for (const ArchiveRecord &record : chunk.records)
            if (record.stored && !line(record.cells())) return false;
        return true;
    });
}

bool save_export_rows(const QString &path, Table table, const RowChunks &chunks, QString *why) {
    return save_rows(path, table, chunks, why, [](const RowChunk &chunk, auto line) {
        for (int r = 0; r < chunk.size(); ++r)
            if (chunk.stored(r) && !line(chunk.cells(r))) return false;
        return true;
    });
}

// How the traffic log's entries and figures read, on screen and in the
// saved file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "line/traffic_log.h"

namespace traffic {

enum Column {
    col_time,
    col_tab,
    col_op,
    col_address,
    col_values,
    col_result,
    col_round_trip,
    col_attempt,
    col_request,
    col_reply,
    column_count
};
QStringList column_titles();

// The text of one cell. Time in local time with milliseconds. The
// operation reads as the engineer knows it: the Modbus function and what was
// asked ("04 Чтение входных регистров: 349577, 2 рег.").
QString cell_text(const Entry &e, int column);
// The tip of a cell, empty for none: the library call behind the operation,
// both whole frames beside either frame, the whole values.
QString cell_tip(const Entry &e, int column);
// A row as copied: every cell whole, tabs between them.
QString row_text(const Entry &e);

// The Modbus function an operation puts on the line, as its frames carry it:
// "03 Чтение регистров хранения"; the plain name of what is no request (the
// open, the close, the library's own connect).
QString function_text(Op op);
// The main tabs whose jobs make transactions, "Конфигурация" the last.
inline constexpr int tab_count = 11;
// Title of main tab `tab`, empty for -1.
QString tab_title(int tab);
QString result_text(const Entry &e);
// Bytes as upper-case hex pairs separated by blanks.
QString hex_text(const uint8_t *bytes, int len);

// The status bar's and the log's line of figures.
QString stats_text(const Stats &s);
// The same figures in short, for the status bar.
QString short_stats_text(const Stats &s);

// The saved log: a header line of the column titles and the library call,
// then one line per entry; ";" between fields, CR LF after each line, cp1251.
QByteArray csv_bytes(const std::vector<Entry> &entries);
// The same file of the entries from `from` to `to` that `log` still holds
// and `filter` accepts, read from the ring and written a batch at a time;
// it replaces `path` only when complete. Any thread. False on failure,
// with the system's reason in `why` if given.
bool save_csv(const QString &path, const Log &log, uint64_t from, uint64_t to, const Filter &filter,
              QString *why = nullptr);

}  // namespace traffic

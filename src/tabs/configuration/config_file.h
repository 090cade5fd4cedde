// A configuration as the program keeps it and as its file holds it: a JSON
// text a person can read and a program can diff.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace configuration {

// Files of a newer version than this are refused.
inline constexpr int format_version = 1;
inline constexpr const char *format_tag = "flowmeter-configuration";

enum class State {
    read,      // the value came through
    failed,    // the read failed after its attempts
    unlisted,  // a list field whose value lies outside the tab's list
    unusable,  // a value the field could not write back: NaN, out of bounds
};

// Files bigger than this are refused unread: a real one is a few hundred KB.
inline constexpr qint64 max_file_bytes = 2 * 1024 * 1024;

struct Entry {
    QString tab, group;
    int channel = 0;  // 1..4, or 0 for what belongs to the whole instrument
    QString label;
    int address = 0;
    QString format;
    State state = State::failed;
    std::vector<uint16_t> words;  // as read
    QString text;                 // as the tab shows it
};

// Entries by the field they name (tab, channel, address), looked up by key:
// a file of thousands of entries stays quick to check and compare.
class Index {
public:
    explicit Index(const std::vector<Entry> &entries);
    const Entry *find(const Entry &like) const;
    const Entry *find(const QString &tab, int channel, int address) const;

private:
    const std::vector<Entry> *entries_;
    QHash<QString, qsizetype> at_;
};

struct Snapshot {
    QString identification;
    QString device_kind;  // as the system settings tab names it
    int device_kind_code = 0;
    int channels = 0;  // the instrument's channel count (300027)
    QDateTime read_at;
    QString program_version;
    int version = format_version;
    std::vector<Entry> entries;
};

QByteArray to_json(const Snapshot &snapshot);

// A file's text as a snapshot, or the reason it is not one: a JSON error,
// a key given twice or unknown, a missing key or one whose value is not of
// its type (a fraction where an integer belongs), each by its line and the
// field it belongs to. Runs on any thread.
struct Parsed {
    std::optional<Snapshot> snapshot;
    QString error;
};
Parsed from_json(const QByteArray &bytes);

// The refusal of a file of `bytes` over max_file_bytes.
QString too_big_text(qint64 bytes);

// What a field shows in a table: its text, or why there is none.
QString shown(const Entry *entry);

// Writes atomically: a failed save leaves the old file as it was.
bool save(const QString &path, const Snapshot &snapshot, QString *why = nullptr);

}  // namespace configuration

// A configuration as the program keeps it and as its file holds it: a JSON
// text a person can read and a program can diff.
#pragma once

#include <QByteArray>
#include <QDateTime>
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
};

struct Entry {
    QString tab, group;
    int channel = 0;  // 1..4, or 0 for what belongs to the whole instrument
    QString label;
    int address = 0;
    QString format;
    State state = State::failed;
    std::vector<uint16_t> words;  // as read
    QString text;                 // as the tab shows it

    bool same_field(const Entry &other) const {
        return tab == other.tab && channel == other.channel && address == other.address;
    }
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

    const Entry *find(const Entry &like) const;
};

QByteArray to_json(const Snapshot &snapshot);

// A file's text as a snapshot, or the reason it is not one: a JSON error
// by its line, a missing or wrong key by the field it belongs to.
struct Parsed {
    std::optional<Snapshot> snapshot;
    QString error;
};
Parsed from_json(const QByteArray &bytes);

// What a field shows in a table: its text, or why there is none.
QString shown(const Entry *entry);

// Writes atomically: a failed save leaves the old file as it was.
bool save(const QString &path, const Snapshot &snapshot, QString *why = nullptr);

}  // namespace configuration

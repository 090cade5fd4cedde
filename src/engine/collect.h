// Collection of archives without anyone at the screen: for each instrument
// on one line and each archive, the records after the newest stored, up to
// the instrument's newest, read as the archive tab reads them and stored in
// transactions. The collector's front end and its tests drive it.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/archive_plan.h"
#include "engine/archive_db.h"
#include "line/link_open.h"

// The archive kinds by their names on the command line, each with its
// archive numbers; an unknown name gives nothing.
inline const QStringList archive_kinds = {"hourly",      "daily",       "monthly",
                                          "free-period", "temperature", "doser",
                                          "abnormal",    "failure",     "mode-change"};
std::optional<std::vector<int>> archives_named(const QStringList &names);
// The archive's name in summaries: "hourly", "doser-2", "abnormal-5".
QString archive_label(int archive);

struct CollectSettings {
    LinkSettings link;  // port, speed and waits; the address is each instrument's
    int attempts = 3;
    std::vector<int> addresses;
    std::map<int, QString> names;  // an address's inventory name: the instrument's identity
    std::vector<int> archives;     // empty: every archive the instrument has
    std::optional<int64_t> since;  // a first run reads back to here; else the whole archive
    int batch = 250;               // records per transaction
};

struct ArchiveSummary {
    int address = 0;
    QString identification;  // NULs shown as ␀
    QString name;
    int archive = -1;  // -1: the instrument itself failed
    int64_t requests = 0;
    int64_t rows = 0;
    bool ok = false;
    QString error;
};

class Collector {
public:
    using Progress = std::function<void(const QString &text)>;
    Collector(ArchiveDb &db, CollectSettings settings, Progress progress = {});
    // Every instrument and archive in turn; one summary each.
    std::vector<ArchiveSummary> run();
    // What the run found worth a look that failed nothing: instruments of
    // one text on the line.
    const QStringList &warnings() const { return warnings_; }

private:
    // An instrument that answered and told its text, nothing read of it yet.
    struct Met {
        int address = 0;
        InstrumentIdentity who;
        std::optional<uint16_t> channels;
    };
    std::optional<Met> meet(int address, std::vector<ArchiveSummary> &out);
    // Instruments of one text on the line, unnamed: known by where they are.
    void tell_apart(std::vector<Met> &met);
    void collect(const Met &m, std::vector<ArchiveSummary> &out);
    void failed(int address, const QString &identification, const QString &error,
                std::vector<ArchiveSummary> &out);
    ArchiveSummary archive(int address, int64_t id, const InstrumentIdentity &who, int archive);
    bool by_time(ArchiveSummary &s, RunRecord &run, int64_t id);
    bool by_number(ArchiveSummary &s, RunRecord &run, int64_t id);
    // The records found are not those stored under the identity: says so,
    // and the instrument's further archives are left unread.
    bool not_continued(ArchiveSummary &s, int64_t stored, int64_t found);
    // Reads requests [first, first + count) of `plan` in transactions;
    // `keep` decides for each reply whether it is stored and whether the
    // read goes on.
    struct Keep {
        bool store, go_on;
    };
    bool read_stored(ArchiveSummary &s, RunRecord &run, int64_t id, const ReadPlan &plan,
                     int64_t first, int64_t count,
                     const std::function<Keep(int64_t i, std::span<const uint8_t>)> &keep);

    ArchiveDb &db_;
    CollectSettings settings_;
    Progress progress_;
    bool going_on_ = true;  // the last read_stored was not ended by its `keep`
    QStringList warnings_;
    // Why the instrument's records are not those stored under its identity;
    // its further archives are left unread.
    QString foreign_;
};

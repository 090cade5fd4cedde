// The collector's settings from its command line and its INI file: what
// one run collects, checked whole before anything is opened.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/port_lock.h"

struct CollectRun {
    CollectSettings collect;
    DbTarget db;
    QString lock_dir = port_lock::folder();
    bool quiet = false;
    QString metrics;  // the Prometheus text file written after the run; empty: none
    QString config;   // the line's configuration file; empty: the command line alone
    // The command line's options over the file's, for a line of a run of
    // several to be started with.
    QStringList forwarded;
};

// The run of each line (one configuration file a line), or the text that
// refuses them all (the collector exits with 2).
struct CollectParse {
    std::vector<CollectRun> runs;
    QString error;
    bool help = false;   // --help or --version was answered
    bool child = false;  // one line of a run of several, reporting to the run
};
CollectParse parse_collect_args(const QStringList &arguments);

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "dd/mm/yy HH:MM:SS", seconds of the
// instrument's clock.
std::optional<int64_t> since_seconds(const QString &text);

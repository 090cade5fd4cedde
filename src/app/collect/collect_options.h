// The collector's settings from its command line and its INI file: what
// one run collects, checked whole before anything is opened.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "engine/archive_db.h"
#include "engine/collect.h"
#include "line/port_lock.h"

struct CollectRun {
    CollectSettings collect;
    DbTarget db;
    QString lock_dir = port_lock::folder();
    bool quiet = false;
    QString metrics;  // the Prometheus text file written after the run; empty: none
};

// The run, or the text that refuses it (the collector exits with 2).
struct CollectParse {
    std::optional<CollectRun> run;
    QString error;
    bool help = false;  // --help or --version was answered
};
CollectParse parse_collect_args(const QStringList &arguments);

// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "dd/mm/yy HH:MM:SS", seconds of the
// instrument's clock.
std::optional<int64_t> since_seconds(const QString &text);

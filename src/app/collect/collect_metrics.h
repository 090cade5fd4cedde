// The collector's figures for the node exporter's textfile collector, in the
// Prometheus text format: per line, address and archive the time of the last
// run that read it whole, the rows stored and the failures (counters carried
// on from the file as it was), and the run's duration.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/collect.h"

// Writes `path` whole under a temporary name and renames it, so the exporter
// never reads half a file. False with `error` set.
struct LineFigures {
    QString line;
    std::vector<ArchiveSummary> summaries;
    double seconds = 0;
};
bool write_metrics(const QString &path, const std::vector<LineFigures> &lines, int64_t now,
                   QString &error);

// flowmon-report's command line: what one report is of and where it goes,
// checked whole before the database is opened.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/archive_db.h"

struct ReportRun {
    DbTarget db;
    QDate month;         // its first day
    QString instrument;  // id, inventory name or identification text; empty: all
    QString pdf, csv;    // files to write; at least one
    bool quiet = false;
};

struct ReportParse {
    std::optional<ReportRun> run;
    QString error;      // refused: flowmon-report exits with 2
    bool help = false;  // --help or --version was answered with `error`'s text
};
// `today` names the default month, the one before it.
ReportParse parse_report_args(const QStringList &arguments, QDate today);

// The printable settings report: a PDF of every field by tab, a column per
// channel, the differences of the comparison open beside it, and lines for
// the engineer who hands it over.
#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

#include "tabs/configuration/config_compare.h"
#include "tabs/configuration/config_file.h"

namespace configuration {

// What every page's header names, and the open comparison, if any.
struct ReportInfo {
    QString port;
    int address = 0;
    QDateTime printed;
    std::vector<Row> comparison;
    QString one_name, other_name;  // "Файл name.json", "Прибор"
};

// The report as HTML, the text the pages are laid out from.
QString report_html(const Snapshot &snapshot, const ReportInfo &info);
// The line at the head of every page.
QString page_header(const Snapshot &snapshot, const ReportInfo &info);

// Writes the PDF atomically; false on failure.
bool write_report(const QString &path, const Snapshot &snapshot, const ReportInfo &info,
                  QString *why = nullptr);

}  // namespace configuration

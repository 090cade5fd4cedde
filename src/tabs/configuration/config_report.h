// The printable settings report: a PDF of every field by tab and channel,
// and the differences of the comparison open beside it.
#pragma once

#include <QString>
#include <vector>

#include "tabs/configuration/config_compare.h"
#include "tabs/configuration/config_file.h"

namespace configuration {

// The report as HTML, the text the PDF is laid out from.
QString report_html(const Snapshot &snapshot, const std::vector<Row> &comparison,
                    const QString &comparison_names);

// Writes the PDF atomically; false on failure.
bool write_report(const QString &path, const Snapshot &snapshot, const std::vector<Row> &comparison,
                  const QString &comparison_names, QString *why = nullptr);

}  // namespace configuration

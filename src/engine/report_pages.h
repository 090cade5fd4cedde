// Printed reports: HTML laid out on A4 pages with a header line naming the
// instrument, "стр. N из M" at the foot, written to PDF. Sections begin on
// a page of their own, each with its own header.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct ReportSection {
    QString header;  // the line at the head of each of its pages
    QString html;
};

struct PrintedReport {
    QString title;  // the PDF's title
    bool landscape = false;
    std::vector<ReportSection> sections;
};

// Lines for the engineer who hands the report over: name, signature, date.
QString report_signatures();

// The PDF's bytes; empty on failure.
QByteArray report_pdf(const PrintedReport &report);
// Writes the PDF atomically; false on failure, with the reason in `why`.
bool write_report_pdf(const QString &path, const PrintedReport &report, QString *why = nullptr);

// "Отчёт о потреблении": a month of daily volumes and failure times per
// channel of one instrument or of all, printed (PDF, one instrument per
// section) and as a CSV file in the archive export's format.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "engine/consumption.h"
#include "engine/report_pages.h"

// "ноябрь 2026"
QString month_text(QDate month);

// The line at the head of each page of an instrument's section.
QString consumption_header(const InstrumentConsumption &c, QDate month, const QDateTime &printed);
QString consumption_html(const InstrumentConsumption &c, QDate month);
PrintedReport consumption_report(const std::vector<InstrumentConsumption> &list, QDate month,
                                 const QDateTime &printed);

// Header line and one line per day and a total per instrument: ";"
// between fields, cp1251, CR LF; a missing value is an empty field.
QByteArray consumption_csv(const std::vector<InstrumentConsumption> &list);

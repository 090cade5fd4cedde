/*
 * Turns computed monthly figures into text: one HTML page per instrument for printing, and a
 * single CSV table for the whole list. Both outputs use the same formatters for volumes, failure
 * times and remarks, so a figure reads alike in print and in the export. A missing value leaves
 * the formatters as an empty string; the CSV keeps it empty, and the HTML cells put a dash there.
 * Nothing is calculated or fetched here, and the functions share no state beyond constants, so
 * they can be called in any order.
 */
#include "engine/consumption_report.h"

#include <QStringList>

#include "core/archive_export.h"
#include "core/checks.h"
#include "core/cp1251.h"

namespace {

const QString none = QStringLiteral("—");

// Three decimals with a point whatever the locale: 12.5 gives "12.500". A stored zero gives
// "0.000", so it stays distinct from a missing value, which gives an empty string.
QString volume(const std::optional<double> &v) {
    return v ? QString::number(*v, 'f', 3) : QString();
}
QString seconds(const std::optional<int64_t> &v) {
    return v ? convert_to_hours(*v) : QString();
}

// Plain text, not escaped for HTML; consumption_html escapes the name and the identification
// itself.
QString who(const InstrumentConsumption &c) {
    return c.name.isEmpty() ? c.identification
                            : QStringLiteral("%1 (%2)").arg(c.name, c.identification);
}

// The parts are independent: a day taken from hourly records gets the first even when it is
// complete, and a gap adds the second after "; ". A complete day from its daily record gives an
// empty remark.
QString note(const ConsumptionDay &d) {
    QStringList parts;
    if (d.source == DaySource::hourly) parts << QStringLiteral("по часовому архиву");
    if (!d.complete()) parts << d.missing;
    return parts.join(QStringLiteral("; "));
}

// Makes 4 x 3 = 12 cells in the order V+, V-, failure time. The table heads in consumption_html
// and the column order in csv_head follow the same order, so a change here has to be made there
// too.
QString cells(const std::array<ChannelFigures, 4> &figures, const char *tag) {
    QString html;
    for (const ChannelFigures &f : figures)
        for (const QString &text :
             {volume(f.forward_m3), volume(f.reverse_m3), seconds(f.failure_s)})
            html += QStringLiteral("<%1 align=\"right\">%2</%1>")
                        .arg(QLatin1String(tag), text.isEmpty() ? none : text);
    return html;
}

// Three leading columns, 12 figures and the remark make 16 fields, the number that each row in
// consumption_csv must also have.
QStringList csv_head() {
    QStringList h{QStringLiteral("Прибор"), QStringLiteral("Наименование"), QStringLiteral("Дата")};
    for (int k = 1; k <= 4; ++k)
        h << QStringLiteral("V+(%1k), м3").arg(k) << QStringLiteral("V-(%1k), м3").arg(k)
          << QStringLiteral("Тотк(%1k)").arg(k);
    return h << QStringLiteral("Примечание");
}

}  // namespace

// `month` must be a valid date, because its month number less one is the index: 11 picks
// names[10], "ноябрь". The day does not matter.
QString month_text(QDate month) {
    static const char *const names[] = {"январь",   "февраль", "март",   "апрель",
                                        "май",      "июнь",    "июль",   "август",
                                        "сентябрь", "октябрь", "ноябрь", "декабрь"};
    return QStringLiteral("%1 %2")
        .arg(QString::fromUtf8(names[month.month() - 1]))
        .arg(month.year());
}

QString consumption_header(const InstrumentConsumption &c, QDate month, const QDateTime &printed) {
    return QStringLiteral("%1 · потребление за %2 · %3")
        .arg(who(c), month_text(month), printed.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

QString consumption_html(const InstrumentConsumption &c, QDate month) {
    // All the values go into one arg() call, which substitutes them in a single pass, so a "%1"
    // inside an instrument's name is not taken for a placeholder. Texts that come with the data
    // are escaped first.
    QString html = QStringLiteral(
                       "<html><body style=\"font-size:8pt\"><h2>Отчёт о потреблении за %1</h2>"
                       "<p>Прибор: %2<br>Наименование: %3<br>%4</p>")
                       .arg(month_text(month), c.identification.toHtmlEscaped(),
                            c.name.isEmpty() ? none : c.name.toHtmlEscaped(),
                            c.complete() ? QStringLiteral("Данные за все дни месяца полные.")
                                         : QStringLiteral("Дней с пропусками: %1 (см. примечания).")
                                               .arg(c.incomplete_days));
    // The date and the remark span both head rows, so the second row holds only the 12 channel
    // columns. Each body row then has 1 + 12 + 1 = 14 cells.
    html += QStringLiteral(
        "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
        "style=\"border-collapse:collapse\"><tr><th rowspan=\"2\">Дата</th>");
    for (int k = 1; k <= 4; ++k) html += QStringLiteral("<th colspan=\"3\">Канал %1</th>").arg(k);
    html += QStringLiteral("<th rowspan=\"2\" width=\"20%\">Примечание</th></tr><tr>");
    for (int k = 1; k <= 4; ++k)
        html += QStringLiteral("<th>V+, м3</th><th>V−, м3</th><th>Тотк</th>");
    html += QStringLiteral("</tr>");
    for (const ConsumptionDay &d : c.days)
        html += QStringLiteral("<tr><td>%1</td>%2<td>%3</td></tr>")
                    .arg(d.day.toString(QStringLiteral("dd.MM.yyyy")), cells(d.channel, "td"),
                         note(d).toHtmlEscaped());
    html += QStringLiteral("<tr><th>Итого</th>%1<td>%2</td></tr></table>")
                .arg(cells(c.total, "th"),
                     c.complete() ? QString()
                                  : QStringLiteral("неполный месяц: дней с пропусками %1")
                                        .arg(c.incomplete_days));
    html += QStringLiteral(
        "<p>Объём за сутки — разность показаний счётчиков на начало следующих суток и на начало "
        "этих (суточный архив, где нет — часовой); Тотк — время отказов за сутки.</p>");
    return html + report_signatures() + QStringLiteral("</body></html>");
}

PrintedReport consumption_report(const std::vector<InstrumentConsumption> &list, QDate month,
                                 const QDateTime &printed) {
    PrintedReport report;
    report.title = QStringLiteral("Отчёт о потреблении за %1").arg(month_text(month));
    report.landscape = true;
    // Sections keep the order of the list; an empty list gives a report with a title and no
    // sections.
    for (const InstrumentConsumption &c : list)
        report.sections.push_back(
            {consumption_header(c, month, printed), consumption_html(c, month)});
    return report;
}

QByteArray consumption_csv(const std::vector<InstrumentConsumption> &list) {
    // Fields go through csv_field one by one before the separators are put in, since a remark can
    // itself contain the ";" that note() puts between its parts.
    const auto line = [](const QStringList &fields) {
        QStringList quoted;
        for (const QString &f : fields) quoted << csv_field(f);
        return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    };
    QString text = line(csv_head());
    for (const InstrumentConsumption &c : list) {
        const auto row = [&](const QString &date, const std::array<ChannelFigures, 4> &figures,
                             const QString &remark) {
            QStringList fields{c.identification, c.name, date};
            for (const ChannelFigures &f : figures)
                fields << volume(f.forward_m3) << volume(f.reverse_m3) << seconds(f.failure_s);
            text += line(fields << remark);
        };
        for (const ConsumptionDay &d : c.days)
            row(d.day.toString(QStringLiteral("dd.MM.yyyy")), d.channel, note(d));
        // The total follows the instrument's days, also when there are none. Two instruments in a
        // 30-day month give 1 + 2 x 31 = 63 lines.
        row(QStringLiteral("Итого"), c.total,
            c.complete()
                ? QString()
                : QStringLiteral("неполный месяц: дней с пропусками %1").arg(c.incomplete_days));
    }
    // Encoded once, after the whole text is built, so the head and the rows get the same code
    // page.
    return to_cp1251(text);
}

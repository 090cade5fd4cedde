/*
 * Lays a snapshot out as HTML and hands it to the PDF writer. report_html puts a short description
 * of the instrument first, then one table per tab in the order the tabs first appear, then the
 * differences of a comparison if there is one, and the signature lines. Each tab's entries are
 * first gathered by lines_of into rows with one value per channel. The column count is worked out
 * once from the whole snapshot, so the rows and headings of all tab tables agree.
 */
#include "tabs/configuration/config_report.h"

#include <algorithm>

#include "engine/report_pages.h"

namespace configuration {

namespace {

const QString table_open = QStringLiteral(
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
    "style=\"border-collapse:collapse; margin-top:8px\">");

// Takes plain text and escapes it here, so callers must not escape it first. The three-argument
// arg fills all places in one pass, which leaves a "%1" inside the text as it is.
QString cell(const QString &text, int span = 1, const char *tag = "td") {
    const QString spans = span > 1 ? QStringLiteral(" colspan=\"%1\"").arg(span) : QString();
    return QStringLiteral("<%1%2>%3</%1>").arg(QLatin1String(tag), spans, text.toHtmlEscaped());
}

QString head_cell(const QString &text, int width_percent) {
    // In "%1%" the second percent sign is literal: a width of 24 gives "24%".
    return QStringLiteral("<th width=\"%1%\" align=\"left\">%2</th>")
        .arg(width_percent)
        .arg(text.toHtmlEscaped());
}

int channel_columns(const Snapshot &s) {
    // At least one column, as tab_table divides by the count. The loop then widens it to the
    // highest channel present, so a header of 2 with an entry on channel 3 gives 3, and lines_of
    // can index by channel.
    int n = std::clamp(s.channels, 1, 4);
    for (const Entry &e : s.entries) n = std::max(n, e.channel);
    return n;
}

// One row per field: a channel's value under its channel, a field of the
// whole instrument across all of them.
struct Line {
    QString group, label;
    bool device_wide = false;
    // One value when device_wide, otherwise one per channel column.
    QStringList values;
};

std::vector<Line> lines_of(const Snapshot &s, const QString &tab, int channels) {
    std::vector<Line> lines;
    for (const Entry &e : s.entries) {
        if (e.tab != tab) continue;
        const bool wide = e.channel == 0;
        // Channels share a row only if group and label are equal. An instrument-wide field of the
        // same name keeps its own row, as its list has a single value.
        auto it = std::find_if(lines.begin(), lines.end(), [&](const Line &l) {
            return l.group == e.group && l.label == e.label && l.device_wide == wide;
        });
        if (it == lines.end()) {
            // Each channel starts as a dash, which remains where the snapshot has no entry for it.
            lines.push_back(
                {e.group, e.label, wide, QStringList(wide ? 1 : channels, QStringLiteral("—"))});
            // push_back may move the vector's storage, so the iterator is taken anew.
            it = std::prev(lines.end());
        }
        // Channel 1 goes to position 0. A second entry for the same place replaces the first.
        it->values[wide ? 0 : e.channel - 1] = shown(&e);
    }
    return lines;
}

// A tab's heading is the table's first header row, so it repeats with the
// column heads on a continued page and never stands alone at a page foot.
QString tab_table(const Snapshot &s, const QString &tab, int channels) {
    // The 48 percent left by the group (22) and field (30) columns, shared out: 24 each for two
    // channels, 12 each for four.
    const int value_width = 48 / channels;
    QString html = table_open + QStringLiteral("<thead><tr>") +
                   QStringLiteral("<th colspan=\"%1\" align=\"left\" bgcolor=\"#e8e8e8\">%2</th>")
                       .arg(2 + channels)
                       .arg(tab.toHtmlEscaped()) +
                   QStringLiteral("</tr><tr>") + head_cell(QStringLiteral("Группа"), 22) +
                   head_cell(QStringLiteral("Поле"), 30);
    for (int c = 1; c <= channels; ++c)
        html += head_cell(QStringLiteral("Канал %1").arg(c), value_width);
    html += QStringLiteral("</tr></thead>");
    for (const Line &l : lines_of(s, tab, channels)) {
        html += QStringLiteral("<tr>") + cell(l.group) + cell(l.label);
        if (l.device_wide)
            html += cell(l.values.front(), channels);
        else
            for (const QString &v : l.values) html += cell(v);
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString differences(const ReportInfo &info) {
    QString html = table_open + QStringLiteral("<thead><tr>") +
                   QStringLiteral("<th colspan=\"6\" align=\"left\" bgcolor=\"#e8e8e8\">%1</th>")
                       .arg(QStringLiteral("Различия: %1 и %2")
                                .arg(info.one_name, info.other_name)
                                .toHtmlEscaped()) +
                   QStringLiteral("</tr><tr>") + head_cell(QStringLiteral("Вкладка"), 16) +
                   head_cell(QStringLiteral("Группа"), 16) + head_cell(QStringLiteral("Канал"), 8) +
                   head_cell(QStringLiteral("Поле"), 20) + head_cell(info.one_name, 20) +
                   head_cell(info.other_name, 20) + QStringLiteral("</tr></thead>");
    // Counts the rows printed, so that a comparison without differences still gets a row saying
    // so. The six column widths add up to 100 percent.
    int n = 0;
    for (const Row &r : info.comparison) {
        if (!r.differs) continue;
        ++n;
        html += QStringLiteral("<tr>") + cell(r.tab) + cell(r.group) +
                cell(r.channel > 0 ? QString::number(r.channel) : QStringLiteral("—")) +
                cell(r.label) + cell(r.one) + cell(r.other) + QStringLiteral("</tr>");
    }
    if (n == 0)
        html += QStringLiteral("<tr>") + cell(QStringLiteral("Различий нет."), 6) +
                QStringLiteral("</tr>");
    return html + QStringLiteral("</table>");
}

}  // namespace

QString page_header(const Snapshot &s, const ReportInfo &info) {
    const QString instrument =
        s.identification.isEmpty() ? QStringLiteral("прибор без идентификации") : s.identification;
    return QStringLiteral("%1 · порт %2, адрес %3 · %4")
        .arg(instrument, info.port.isEmpty() ? QStringLiteral("—") : info.port)
        .arg(info.address)
        .arg(info.printed.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

QString report_html(const Snapshot &s, const ReportInfo &info) {
    QString html =
        QStringLiteral("<html><body style=\"font-size:9pt\"><h2>Настройки прибора</h2><p>");
    html +=
        QStringLiteral("Прибор: %1<br>Исполнение: %2, каналов: %3<br>Считано: %4<br>Программа: %5")
            .arg(s.identification.toHtmlEscaped(), s.device_kind.toHtmlEscaped())
            .arg(s.channels)
            .arg(s.read_at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                 s.program_version.toHtmlEscaped());
    html += QStringLiteral("</p>");
    const int channels = channel_columns(s);
    // Keeps the tabs in order of first appearance, which a sorted set would lose.
    QStringList tabs;
    for (const Entry &e : s.entries)
        if (!tabs.contains(e.tab)) tabs.append(e.tab);
    for (const QString &tab : tabs) html += tab_table(s, tab, channels);
    // An empty comparison means none is open and adds no table; one whose rows all agree still
    // prints its "no differences" row.
    if (!info.comparison.empty()) html += differences(info);
    return html + report_signatures() + QStringLiteral("</body></html>");
}

bool write_report(const QString &path, const Snapshot &snapshot, const ReportInfo &info,
                  QString *why) {
    PrintedReport report;
    report.title = QStringLiteral("Настройки прибора");
    // The whole report is a single section, so one header line serves all its pages.
    report.sections.push_back({page_header(snapshot, info), report_html(snapshot, info)});
    return write_report_pdf(path, report, why);
}

}  // namespace configuration

#include "tabs/configuration/config_report.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "core/archive_export.h"

namespace configuration {

namespace {

QString cell(const QString &text, const char *tag = "td") {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), text.toHtmlEscaped());
}

QString channel_text(int channel) {
    return channel > 0 ? QString::number(channel) : QStringLiteral("—");
}

}  // namespace

QString report_html(const Snapshot &s, const std::vector<Row> &comparison,
                    const QString &comparison_names) {
    QString html =
        QStringLiteral("<html><body style=\"font-size:9pt\"><h2>Настройки прибора</h2><p>");
    html +=
        QStringLiteral("Прибор: %1<br>Исполнение: %2, каналов: %3<br>Считано: %4<br>Программа: %5")
            .arg(s.identification.toHtmlEscaped(), s.device_kind.toHtmlEscaped())
            .arg(s.channels)
            .arg(s.read_at.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                 s.program_version.toHtmlEscaped());
    html += QStringLiteral("</p>");
    QString tab;
    for (const Entry &e : s.entries) {
        if (e.tab != tab) {
            if (!tab.isEmpty()) html += QStringLiteral("</table>");
            tab = e.tab;
            html += QStringLiteral(
                        "<h3>%1</h3><table border=\"1\" cellspacing=\"0\" "
                        "cellpadding=\"2\"><tr>")
                        .arg(tab.toHtmlEscaped()) +
                    cell(QStringLiteral("Группа"), "th") + cell(QStringLiteral("Канал"), "th") +
                    cell(QStringLiteral("Поле"), "th") + cell(QStringLiteral("Значение"), "th") +
                    QStringLiteral("</tr>");
        }
        html += QStringLiteral("<tr>") + cell(e.group) + cell(channel_text(e.channel)) +
                cell(e.label) + cell(shown(&e)) + QStringLiteral("</tr>");
    }
    if (!tab.isEmpty()) html += QStringLiteral("</table>");
    if (!comparison.empty()) {
        html += QStringLiteral("<h3>Различия: %1</h3>").arg(comparison_names.toHtmlEscaped());
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>") +
                cell(QStringLiteral("Вкладка"), "th") + cell(QStringLiteral("Канал"), "th") +
                cell(QStringLiteral("Поле"), "th") + cell(QStringLiteral("Одно"), "th") +
                cell(QStringLiteral("Другое"), "th") + QStringLiteral("</tr>");
        int n = 0;
        for (const Row &r : comparison) {
            if (!r.differs) continue;
            ++n;
            html += QStringLiteral("<tr>") + cell(r.tab) + cell(channel_text(r.channel)) +
                    cell(r.label) + cell(r.one) + cell(r.other) + QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
        if (n == 0) html += QStringLiteral("<p>Различий нет.</p>");
    }
    return html + QStringLiteral("</body></html>");
}

bool write_report(const QString &path, const Snapshot &snapshot, const std::vector<Row> &comparison,
                  const QString &comparison_names, QString *why) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("Настройки прибора"));
        QTextDocument doc;
        doc.setHtml(report_html(snapshot, comparison, comparison_names));
        doc.print(&pdf);
    }
    return !bytes.isEmpty() && save_export(path, bytes, why);
}

}  // namespace configuration

/*
 * Lays out each section's HTML as its own document and paints the documents page by page into a
 * PDF held in memory. The first pass fixes the layouts and the total page count; the second draws
 * header, rule, foot and one slice of the document on each page. write_report_pdf() saves the
 * finished bytes, so a failed build never reaches the target path.
 */
#include "engine/report_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <memory>

#include "core/archive_export.h"

QString report_signatures() {
    return QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" style=\"margin-top:24px\">"
        "<tr><td width=\"30%\">Инженер (ФИО):</td><td>______________________________</td></tr>"
        "<tr><td>Подпись:</td><td>______________________________</td></tr>"
        "<tr><td>Дата:</td><td>______________________________</td></tr></table>");
}

QByteArray report_pdf(const PrintedReport &report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                  report.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                  QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
    // Page layout and resolution come before the painter and the measurements below, because
    // width() and height() are counted in dots at this resolution.
    pdf.setResolution(300);
    pdf.setTitle(report.title);

    QFont font;
    font.setPointSizeF(9);
    QPainter painter(&pdf);
    painter.setFont(font);
    const qreal width = pdf.width();
    // Two text lines are kept free at the head and again at the foot. With a font height of 40 the
    // band is 80, and a page 3400 high leaves 3240 for the body.
    const qreal band = painter.fontMetrics().height() * 2.0;
    const qreal body = pdf.height() - 2 * band;

    // Laid out first: every page's foot names the count of all of them.
    std::vector<std::unique_ptr<QTextDocument>> docs;
    int pages = 0;
    for (const ReportSection &s : report.sections) {
        auto doc = std::make_unique<QTextDocument>();
        // Text is measured for the PDF's resolution instead of the screen's, so font sizes agree
        // with the page size set below.
        doc->documentLayout()->setPaintDevice(&pdf);
        doc->setDefaultFont(font);
        doc->setHtml(s.html);
        doc->setPageSize(QSizeF(width, body));
        pages += doc->pageCount();
        docs.push_back(std::move(doc));
    }
    int page = 0;
    for (size_t n = 0; n < docs.size(); ++n) {
        QTextDocument &doc = *docs[n];
        for (int i = 0; i < doc.pageCount(); ++i) {
            // The writer already has its first page when painting begins; a call here for page one
            // would leave a blank sheet in front.
            if (page > 0) pdf.newPage();
            ++page;
            painter.drawText(QRectF(0, 0, width, band), Qt::AlignLeft | Qt::AlignTop,
                             report.sections[n].header);
            painter.drawLine(QPointF(0, band * 0.75), QPointF(width, band * 0.75));
            painter.drawText(QRectF(0, band + body, width, band), Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("стр. %1 из %2").arg(page).arg(pages));
            painter.save();
            // Moves slice i to just below the header band: with body 3240 and band 80, slice 2
            // starts at 6480, is shifted by -6400 and lands at 80. The rectangle passed next clips
            // away the neighbouring slices, and restore() undoes the shift before the next header.
            painter.translate(0, band - i * body);
            doc.drawContents(&painter, QRectF(0, i * body, width, body));
            painter.restore();
        }
    }
    // Ending the painter completes the PDF, so it must come before the buffer is closed and the
    // bytes are returned.
    painter.end();
    buffer.close();
    return bytes;
}

bool write_report_pdf(const QString &path, const PrintedReport &report, QString *why) {
    const QByteArray bytes = report_pdf(report);
    if (bytes.isEmpty()) {
        if (why) *why = QStringLiteral("не удалось построить PDF");
        return false;
    }
    return save_export(path, bytes, why);
}

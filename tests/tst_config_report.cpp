// The printed settings report, read back page by page with pdftotext.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "tabs/configuration/config_report.h"

using namespace configuration;

namespace {

// Builds an invented instrument reading of 481 fields, turns it into the settings report and
// checks what a reader of the report would see. field() makes one entry, four_channels() the whole
// snapshot, and info_for() the port, the print time and a comparison with a single difference. Two
// tests write a PDF and read its text back page by page through pdftotext; the other two look into
// the HTML of report_html(), where cells and their order can be matched exactly.
Entry field(const QString &tab, const QString &group, int channel, const QString &label,
            const QString &text, int address) {
    Entry e;
    e.tab = tab;
    e.group = group;
    e.channel = channel;
    e.label = label;
    e.address = address;
    e.format = QStringLiteral("float5");
    e.state = State::read;
    e.text = text;
    return e;
}

// Four channels, one device-wide field, and enough per-channel fields that
// the table of "Калибровка" runs over several pages.
Snapshot four_channels() {
    Snapshot s;
    s.identification = QStringLiteral("ДИС-7xxK № 1234");
    s.device_kind = QStringLiteral("Многоканальный");
    s.channels = 4;
    s.read_at = QDateTime(QDate(2026, 12, 16), QTime(9, 30));
    s.program_version = QStringLiteral("1.1.0");
    // Channel 0 marks a field of the whole instrument. It has to stay the first entry: info_for()
    // changes entries[1] and counts on that being "Поле 1" of channel 1.
    s.entries.push_back(field(QStringLiteral("Сист. настр."), QStringLiteral("Интерфейс"), 0,
                              QStringLiteral("Адрес"), QStringLiteral("17"), 400001));
    // Field 1 takes addresses 410005 to 410008 and field 2 starts at 410009, so no address
    // repeats. The text is field.channel: 7.3 is field 7 on channel 3.
    for (int n = 1; n <= 120; ++n)
        for (int c = 1; c <= 4; ++c)
            s.entries.push_back(field(QStringLiteral("Калибровка"), QStringLiteral("Значения"), c,
                                      QStringLiteral("Поле %1").arg(n),
                                      QStringLiteral("%1.%2").arg(n).arg(c), 410000 + 4 * n + c));
    return s;
}

ReportInfo info_for(const Snapshot &s) {
    ReportInfo info;
    info.port = QStringLiteral("/dev/ttyUSB0");
    info.address = 17;
    info.printed = QDateTime(QDate(2026, 12, 16), QTime(10, 5));
    // The copy plays the saved file: one text goes from 1.1 to 9.9, and the file is the first
    // argument of compare(), so 9.9 lands in the left column.
    Snapshot file = s;
    file.entries[1].text = QStringLiteral("9.9");
    info.comparison = compare(file, s);
    info.one_name = QStringLiteral("Файл site.json");
    info.other_name = QStringLiteral("Прибор");
    return info;
}

// The report's pages as text, in the layout they print with.
QStringList pages_of(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A pdftotext that did not start, ran over 30 seconds or failed gives an empty list, which the
    // callers' page counts then reject.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page; kept, it would make the page total one too high.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

}  // namespace

class TestConfigReport : public QObject {
    Q_OBJECT

private slots:
    // When this fails, Qt Test skips the other tests, so a missing tool is reported once by name
    // and not as reports without pages.
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext missing (scripts/setup installs poppler-utils)");
    }

    void every_page_has_header_and_count() {
        QTemporaryDir dir;
        const Snapshot s = four_channels();
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(write_report(path, s, info_for(s)));
        const QStringList pages = pages_of(path);
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        // The total printed on the pages is checked against the number of pages really found.
        const QString total = QString::number(pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            const QString &page = pages[i];
            QVERIFY2(page.contains(QStringLiteral("ДИС-7xxK № 1234 · порт /dev/ttyUSB0, адрес 17 · "
                                                  "16.12.2026 10:05")),
                     qPrintable(page.left(300)));
            QVERIFY2(page.contains(QStringLiteral("стр. %1 из %2").arg(i + 1).arg(total)),
                     qPrintable(page.right(200)));
        }
        // The signature lines close the last page only.
        QVERIFY(pages.last().contains(QStringLiteral("Подпись:")));
        QVERIFY(pages.last().contains(QStringLiteral("Инженер (ФИО):")));
        QVERIFY(!pages.first().contains(QStringLiteral("Подпись:")));
    }

    // A table continued on the next page repeats its heading and column heads.
    void continued_tables_repeat_their_heads() {
        QTemporaryDir dir;
        const Snapshot s = four_channels();
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(write_report(path, s, info_for(s)));
        const QStringList pages = pages_of(path);
        int with_rows = 0;
        for (const QString &page : pages) {
            // Only data rows have a number after "Поле"; the column head has none, so pages
            // without rows are passed over.
            if (!page.contains(QRegularExpression(QStringLiteral("Поле \\d+ ")))) continue;
            ++with_rows;
            QVERIFY2(page.contains(QStringLiteral("Калибровка")), qPrintable(page.left(400)));
            // The -layout option pads columns with a varying number of spaces, hence \s+ between
            // the heads.
            QVERIFY2(page.contains(QRegularExpression(QStringLiteral(
                         "Группа\\s+Поле\\s+Канал 1\\s+Канал 2\\s+Канал 3\\s+Канал 4"))),
                     qPrintable(page.left(400)));
        }
        // With rows on a single page nothing would have been continued, and the loop would have
        // proved nothing.
        QVERIFY(with_rows >= 2);
    }

    // A field of every channel is one row; a field of the instrument spans them.
    void channels_side_by_side() {
        const Snapshot s = four_channels();
        const QString html = report_html(s, info_for(s));
        QVERIFY(html.contains(QStringLiteral(
            "<td>Значения</td><td>Поле 7</td><td>7.1</td><td>7.2</td><td>7.3</td><td>7.4</td>")));
        // One row for all four channels: a row per channel would give four such cells.
        QCOMPARE(html.count(QStringLiteral("<td>Поле 7</td>")), 1);
        QVERIFY(html.contains(QStringLiteral("<td>Адрес</td><td colspan=\"4\">17</td>")));
    }

    void comparison_names_its_sources() {
        const Snapshot s = four_channels();
        const QString html = report_html(s, info_for(s));
        QVERIFY(html.contains(QStringLiteral("Различия: Файл site.json и Прибор")));
        QVERIFY(html.contains(QStringLiteral("<td>Поле 1</td><td>9.9</td><td>1.1</td>")));
    }
};

QTEST_MAIN(TestConfigReport)
#include "tst_config_report.moc"

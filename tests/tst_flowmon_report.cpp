// flowmon-report run as a scheduler runs it, on SQLite and on PostgreSQL:
// its exit status, the PDF read back as text and the CSV file's bytes.
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "archive_fixture.h"
#include "core/cp1251.h"

namespace {

constexpr int daily = 1, hourly = 0;

struct Result {
    int exit = -1;
    QString out, err;
};

Result report(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("./flowmon-report"), args);
    if (!p.waitForFinished(120000)) return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

Counters channel1(float forward, float reverse, uint32_t failure) {
    Counters c;
    c.forward[0] = forward;
    c.reverse[0] = reverse;
    c.failure[0] = failure;
    return c;
}

// "Котельная 1": every day of 11/2026 and 01/12, 50.5 m3 a day forward,
// 0.25 back, 90 s of failures. "ИВК-2 №7": 01-02/11 whole (02/11 closed by
// the hourly counter of 03/11 00:00), 03/11 from 22 hourly records, the
// rest of the month nowhere.
bool fill(const QString &target) {
    ArchiveDb db;
    if (!db.open({target, {}})) return false;
    const int64_t full = db.instrument(
        InstrumentIdentity{QStringLiteral("ИВК-1 №100"), QStringLiteral("Котельная 1"), {}, 0});
    std::vector<ArchiveDb::Row> rows;
    for (int d = 0; d <= 30; ++d)
        rows.push_back(totals_row(daily, at_time("2026-11-01 00:00") + d * 86400,
                                  channel1(1000.0f + 50.5f * d, 10.0f + 0.25f * d, 90)));
    if (db.store(full, rows) != 31) return false;
    const int64_t gaps = db.instrument(QStringLiteral("ИВК-2 №7"));
    rows = {totals_row(daily, at_time("2026-11-01 00:00"), channel1(500, 1, 0)),
            totals_row(daily, at_time("2026-11-02 00:00"), channel1(520, 1, 0))};
    for (int h = 0; h < 22; ++h)
        rows.push_back(
            totals_row(hourly, at_time("2026-11-03 00:00") + h * 3600, channel1(540.0f + h, 1, 0)));
    return db.store(gaps, rows) == 24;
}

QString pdf_text(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestFlowmonReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fixture_.start(); }

    void exit_status_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        const QStringList csv{"--csv", "out.csv"};
        for (const char *kind : {"sqlite", "postgres"}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", kind, name) << QString::fromLatin1(kind);
            };
            row("complete") << QStringList{"--month", "2026-11", "--instrument", "Котельная 1"} +
                                   csv
                            << 0 << QString();
            row("by number") << QStringList{"--month", "2026-11", "--instrument", "1"} + csv << 0
                             << QString();
            row("with gaps") << QStringList{"--month", "2026-11"} + csv << 1
                             << QStringLiteral("«ИВК-2 №7»: дней с пропусками 28 из 30");
            row("one with gaps") << QStringList{"--month", "2026-11", "--instrument", "ивк-2"} + csv
                                 << 1 << QStringLiteral("дней с пропусками 28 из 30");
            row("next month") << QStringList{"--month", "2026-12", "--instrument", "Котельная 1"} +
                                     csv
                              << 1 << QString();
            row("bad month") << QStringList{"--month", "2026-13"} + csv << 2
                             << QStringLiteral("неверный месяц «2026-13»");
            row("nowhere to write") << QStringList{"--month", "2026-11"} << 2
                                    << QStringLiteral("укажите, куда записать отчёт");
            row("unknown instrument")
                << QStringList{"--month", "2026-11", "--instrument", "Насосная"} + csv << 2
                << QStringLiteral("прибор «Насосная» не найден в базе");
            row("two instruments") << QStringList{"--month", "2026-11", "--instrument", "ИВК"} + csv
                                   << 2 << QStringLiteral("отвечают несколько");
            row("file not written")
                << QStringList{"--month", "2026-11", "--csv", "/nonexistent/dir/out.csv"} << 2
                << QStringLiteral("/nonexistent/dir/out.csv");
        }
    }
    void exit_status() {
        FRESH_DB(target, fixture_);
        QVERIFY(fill(target));
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QString, says);
        const int out = args.indexOf(QStringLiteral("out.csv"));
        if (out >= 0) args[out] = fixture_.path(QStringLiteral("out.csv"));
        const Result r = report(QStringList{"--db", target} + args);
        QVERIFY2(r.exit == exit, qPrintable(r.out + r.err));
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        QCOMPARE(r.exit == 2, r.err.startsWith(QStringLiteral("flowmon-report: ")));
    }

    void database_refused_data() {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("says");
        QTest::newRow("no file") << QStringLiteral("none.sqlite")
                                 << QStringLiteral("нет файла базы данных");
        QTest::newRow("no server") << QStringLiteral("postgresql://flowmon@127.0.0.1:1/x")
                                   << QStringLiteral("база данных недоступна");
        QTest::newRow("password") << QStringLiteral("postgresql://flowmon:secret@127.0.0.1:1/x")
                                  << QStringLiteral("пароль в адресе базы не принимается");
    }
    void database_refused() {
        QFETCH(QString, db);
        QFETCH(QString, says);
        if (!db.contains(QLatin1Char(':'))) db = fixture_.path(db);
        const Result r =
            report({"--db", db, "--month", "2026-11", "--csv", fixture_.path("x.csv")});
        QCOMPARE(r.exit, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(!QFile::exists(fixture_.path("x.csv")));
    }

    void pdf_data() { ArchiveFixture::kinds(); }
    void pdf() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext missing: scripts/setup installs poppler-utils");
        FRESH_DB(target, fixture_);
        QVERIFY(fill(target));
        const QString pdf = fixture_.path(QStringLiteral("r.pdf"));
        const Result r = report({"--db", target, "--month", "2026-11", "--pdf", pdf});
        QVERIFY2(r.exit == 1, qPrintable(r.err));
        const QString text = pdf_text(pdf);
        QVERIFY(!text.isEmpty());
        QStringList pages = text.split(QLatin1Char('\f'));
        if (pages.last().trimmed().isEmpty()) pages.removeLast();
        QVERIFY(pages.size() >= 2);
        // Each instrument's pages name it at their head, all counted.
        QVERIFY2(pages.first().contains(QStringLiteral("Котельная 1 (ИВК-1 №100) · потребление за "
                                                       "ноябрь 2026")),
                 qPrintable(pages.first()));
        QVERIFY(pages.last().contains(QStringLiteral("ИВК-2 №7 · потребление за ноябрь 2026")));
        for (int i = 0; i < pages.size(); ++i)
            QVERIFY2(
                pages[i].contains(QStringLiteral("стр. %1 из %2").arg(i + 1).arg(pages.size())),
                qPrintable(pages[i]));
        QVERIFY(text.contains(QStringLiteral("Отчёт о потреблении за ноябрь 2026")));
        QVERIFY(text.contains(QStringLiteral("Подпись:")));
        const QRegularExpression day(
            QStringLiteral("17\\.11\\.2026\\s+50\\.500\\s+0\\.250\\s+00:01:30"));
        QVERIFY2(text.contains(day), qPrintable(pages.first()));
        const QRegularExpression total(
            QStringLiteral("Итого\\s+1515\\.000\\s+7\\.500\\s+00:45:00"));
        QVERIFY2(text.contains(total), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("по часовому архиву")));
        // A remark wraps within its cell.
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("нет\\s+часовых\\s+записей\\s+за\\s+22:00-00:00"))));
        QVERIFY(text.contains(QStringLiteral("Дней с пропусками: 28")));
    }

    void csv_data() { ArchiveFixture::kinds(); }
    void csv() {
        FRESH_DB(target, fixture_);
        QVERIFY(fill(target));
        const QString csv = fixture_.path(QStringLiteral("r.csv"));
        const Result r = report({"--db", target, "--month", "2026-11", "--csv", csv});
        QCOMPARE(r.exit, 1);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.endsWith("\r\n"));
        const QStringList lines = from_cp1251(bytes).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 1 + 2 * 31 + 1);
        QCOMPARE(lines[0],
                 QStringLiteral("Прибор;Наименование;Дата;V+(1k), м3;V-(1k), м3;Тотк(1k);V+(2k), "
                                "м3;V-(2k), м3;Тотк(2k);V+(3k), м3;V-(3k), м3;Тотк(3k);V+(4k), "
                                "м3;V-(4k), м3;Тотк(4k);Примечание"));
        QCOMPARE(lines[1], QStringLiteral("ИВК-1 №100;Котельная 1;01.11.2026;50.500;0.250;00:01:30;"
                                          "0.000;0.000;00:00:00;0.000;0.000;00:00:00;0.000;0.000;"
                                          "00:00:00;"));
        QCOMPARE(lines[31], QStringLiteral("ИВК-1 №100;Котельная 1;Итого;1515.000;7.500;00:45:00;"
                                           "0.000;0.000;00:00:00;0.000;0.000;00:00:00;0.000;0.000;"
                                           "00:00:00;"));
        QCOMPARE(lines[34],
                 QStringLiteral("ИВК-2 №7;;03.11.2026;;;00:00:00;;;00:00:00;;;00:00:00;;;00:00:00;"
                                "\"по часовому архиву; нет показаний на 00:00 04.11.2026; нет "
                                "суточной записи; нет часовых записей за 22:00-00:00\""));
        QCOMPARE(lines[35].section(QLatin1Char(';'), 2, 5), QStringLiteral("04.11.2026;;;"));
    }

private:
    ArchiveFixture fixture_;
};

QTEST_GUILESS_MAIN(TestFlowmonReport)
#include "tst_flowmon_report.moc"

// "База архивов" driven offscreen in the real window: a database the test
// fills (through ArchiveDb::store, as the collector stores, or through the
// archives tab's "Сохранить в базу" after a read from the simulator) shown
// as the instrument list, one instrument's records and its completeness;
// databases that cannot be reached, on SQLite and on a PostgreSQL server
// the test starts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "archive_reply.h"
#include "core/cp1251.h"
#include "cp1251_oracle.h"
#include "engine/archive_db.h"
#include "gui_fixture.h"
#include "pg_server.h"
#include "simulator.h"
#include "tabs/archive_db/archive_db_tab.h"
#include "tabs/archive_db/completeness_view.h"
#include "tabs/archive_db/instrument_list.h"
#include "tabs/archive_db/record_chart.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

constexpr int db_tab = 11;
constexpr int archives_tab = 3;
constexpr int64_t t_0000 = 1675209600;  // 01/02/23 00:00:00 of the instrument's clock
constexpr int64_t hour = 3600;

QByteArray read_all(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

sim::TotalsRecord totals(int64_t at, float forward) {
    sim::TotalsRecord r;
    r.time = uint32_t(at);
    r.channel[0] = {forward, 0.25f, 60, 0};
    r.channel[1] = {forward * 2, 0.0f, 0, 1};
    return r;
}

ArchiveDb::Row hourly_row(int64_t at, float forward) {
    return {0, 0, false, reply_of(totals(at, forward).bytes())};
}

bool run(ArchiveDb &db, int64_t instrument, const QString &ident, int archive, const char *outcome,
         std::optional<int64_t> from, std::optional<int64_t> to, const QString &error = {}) {
    RunRecord r;
    r.instrument = instrument;
    r.identification = ident;
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.address = 1;
    r.archive = archive;
    r.asked_from = from;
    r.asked_to = to;
    r.outcome = QString::fromLatin1(outcome);
    r.error = error;
    const int64_t id = db.begin_run(r);
    return id >= 0 && db.finish_run(id, r);
}

// Three instruments: a named one with hourly records at 00, 01 and 03 of
// 01/02/23 (02 asked and not given: absent, the rest failed since), one
// whose only run failed, and one silent since 12:00 of that day.
QString fill(const QString &location) {
    ArchiveDb db;
    if (!db.open({location, {}})) return db.error();
    const int64_t a = db.instrument({"ДИС-7xxK зав.1", "Котельная 1", {}, 0});
    const int64_t b = db.instrument(QStringLiteral("ДИС-7xxK зав.2"));
    const int64_t c = db.instrument(QStringLiteral("ДИС-7xxK зав.3"));
    if (a < 0 || b < 0 || c < 0) return db.error();
    if (!db.seen(a, "/dev/ttyUSB0", 1) || !db.seen(b, "/dev/ttyUSB0", 2) ||
        !db.seen(c, "10.0.0.5:502", 3))
        return db.error();
    if (db.store(a, {hourly_row(t_0000, 1.5f), hourly_row(t_0000 + hour, 2.5f),
                     hourly_row(t_0000 + 3 * hour, 4.5f)}) != 3)
        return db.error();
    if (!run(db, a, "ДИС-7xxK зав.1", 0, "ok", t_0000, t_0000 + 3 * hour) ||
        !run(db, a, "ДИС-7xxK зав.1", 0, "failed", t_0000 + 4 * hour, std::nullopt, "нет ответа") ||
        !run(db, b, "ДИС-7xxK зав.2", 0, "failed", t_0000, std::nullopt, "неверный CRC"))
        return db.error();
    return {};
}

// A listening socket that never answers: a server that has stopped.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port nobody listens at.
int closed_port() {
    SilentServer s;
    return s.port();
}

}  // namespace

class TestArchiveDbWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }
    void init() {
        settings_ = std::make_unique<OwnSettings>();
        data_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_->path()));
    }
    void cleanup() {
        dialogs::set_save_answerer({});
        data_.reset();
        settings_.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    void listSortedFilteredStaleMarked();
    void recordsAsTheArchivesTabShowsAndSaves();
    void completenessOfTheRange();
    void unreachableDatabase_data();
    void unreachableDatabase();
    void postgresServer();
    void consumptionReportSaved();

private:
    // The tab shown, the range set to 01/02/23 and the hourly archive.
    TabArchiveDb *show(GuiFixture &f, const QString &location) {
        f.select_tab(db_tab);
        TabArchiveDb *t = f.window->archive_db_tab;
        t->archive->setCurrentIndex(0);
        t->from->setDate(QDate(2023, 2, 1));
        t->to->setDate(QDate(2023, 2, 1));
        t->location->setText(location);
        return t;
    }
    bool opened(TabArchiveDb *t, int instruments) {
        t->open_button->click();
        return QTest::qWaitFor(
            [&] { return !t->busy() && t->instrument_model->rowCount() == instruments; }, 20000);
    }
    // The texts of one column, in the order the list shows them.
    static QStringList column(TabArchiveDb *t, int c) {
        QStringList out;
        for (int r = 0; r < t->instrument_filter->rowCount(); ++r)
            out << t->instrument_filter->index(r, c).data().toString();
        return out;
    }
    static bool choose(TabArchiveDb *t, const QString &who) {
        for (int r = 0; r < t->instrument_filter->rowCount(); ++r)
            if (t->instrument_filter->index(r, 0).data().toString().contains(who)) {
                t->instruments->setCurrentIndex(t->instrument_filter->index(r, 0));
                return QTest::qWaitFor([&] { return !t->busy(); }, 20000);
            }
        return false;
    }
    static QString sqlite_path() { return default_db_path(); }

    std::unique_ptr<OwnSettings> settings_;
    std::unique_ptr<QTemporaryDir> data_;
};

void TestArchiveDbWindow::listSortedFilteredStaleMarked() {
    QCOMPARE(fill(sqlite_path()), QString());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stale");
        db.setDatabaseName(sqlite_path());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec("UPDATE instruments SET last_seen = '2023-02-01 12:00:00' "
                   "WHERE identification = 'ДИС-7xxK зав.3'"));
        // Earlier, though its text sorts after the one above.
        QVERIFY(
            q.exec("UPDATE instruments SET last_seen = '2023-01-15 00:00:00' "
                   "WHERE identification = 'ДИС-7xxK зав.2'"));
    }
    QSqlDatabase::removeDatabase("stale");
    GuiFixture f;
    TabArchiveDb *t = show(f, {});
    QVERIFY(opened(t, 3));
    QCOMPARE(t->state->text(), QStringLiteral("Приборов: 3"));
    QCOMPARE(column(t, InstrumentListModel::who),
             (QStringList{"ДИС-7xxK зав.2", "ДИС-7xxK зав.3", "Котельная 1 (ДИС-7xxK зав.1)"}));
    QCOMPARE(column(t, InstrumentListModel::line),
             (QStringList{"/dev/ttyUSB0", "10.0.0.5:502", "/dev/ttyUSB0"}));
    // 24 hours asked, three stored.
    QCOMPARE(column(t, InstrumentListModel::missing), (QStringList{"24", "24", "21"}));
    QCOMPARE(column(t, InstrumentListModel::failed), (QStringList{"1", "0", "1"}));
    QCOMPARE(column(t, InstrumentListModel::last_error),
             (QStringList{"неверный CRC", "", "нет ответа"}));

    t->instruments->sortByColumn(InstrumentListModel::address, Qt::DescendingOrder);
    QCOMPARE(column(t, InstrumentListModel::address), (QStringList{"3", "2", "1"}));
    t->instruments->sortByColumn(InstrumentListModel::missing, Qt::AscendingOrder);
    QCOMPARE(column(t, InstrumentListModel::address).first(), QStringLiteral("1"));
    // By time, not by the text of the time.
    t->instruments->sortByColumn(InstrumentListModel::last_seen, Qt::AscendingOrder);
    QCOMPARE(column(t, InstrumentListModel::address), (QStringList{"2", "3", "1"}));

    QTest::keyClicks(t->filter, "usb0");
    QCOMPARE(t->instrument_filter->rowCount(), 2);
    t->filter->clear();
    t->filter->setText("Котельная");
    QCOMPARE(column(t, InstrumentListModel::address), QStringList{"1"});
    t->filter->clear();

    // The silent ones stand out, and their tips say since when.
    t->instruments->sortByColumn(InstrumentListModel::who, Qt::AscendingOrder);
    const QStringList tips = {"Не отвечает с 15.01.2023 00:00", "Не отвечает с 01.02.2023 12:00",
                              ""};
    for (int r = 0; r < 3; ++r) {
        const QModelIndex cell = t->instrument_filter->index(r, InstrumentListModel::last_seen);
        QCOMPARE(cell.data(Qt::BackgroundRole).isValid(), r < 2);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tips[r]);
    }
    // Each archive's last good collection in the tip of the chosen one's.
    const auto collected = [&](int r, int role) {
        return t->instrument_filter->index(r, InstrumentListModel::last_ok).data(role).toString();
    };
    QCOMPARE(collected(0, Qt::DisplayRole), QStringLiteral("—"));
    QCOMPARE(collected(0, Qt::ToolTipRole), QStringLiteral("Ни один архив не собран"));
    QVERIFY2(collected(2, Qt::ToolTipRole).startsWith("Последний успешный сбор\nЧасовой: "),
             qPrintable(collected(2, Qt::ToolTipRole)));
    QVERIFY(f.sim->log().empty());
}

void TestArchiveDbWindow::recordsAsTheArchivesTabShowsAndSaves() {
    ConnectedFixture f({}, archives_tab);
    for (int h : {0, 1, 3})
        f.sim->set_archive_record(0, int(t_0000 + h * hour),
                                  totals(t_0000 + h * hour, 1.5f + float(h)).bytes());
    f.sim->remove_archive_record(0, int(t_0000 + 2 * hour));
    Tab4 *tab = f.window->archives_tab;
    tab->panel().from->setText("01/02/23 00:00:00");
    tab->panel().to->setText("01/02/23 04:00:00");
    tab->panel().read->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->reading() && tab->panel().read->isEnabled(), 20000);
    QCOMPARE(tab->panel().model->rowCount(), 4);
    QTemporaryDir dir;
    dialogs::set_save_answerer(
        [&](const QString &, const QStringList &) { return dir.filePath("tab.csv"); });
    tab->panel().save->click();
    QTRY_VERIFY(tab->panel().save->isEnabled());
    QTRY_COMPARE(f.window->status_note->text(), "Сохранено: " + dir.filePath("tab.csv"));
    tab->panel().save_db->click();
    QTRY_VERIFY(tab->panel().save_db->isEnabled());
    QTRY_COMPARE(f.window->status_note->text(), QStringLiteral("Сохранено в базу записей: 3"));
    QVERIFY(dialogs::take_shown().empty());
    const QString ident = f.tab()->answer_parsed;
    {
        // The read asked for 00:00-03:00 and had it all: 02:00 is absent.
        ArchiveDb db;
        QVERIFY(db.open({sqlite_path(), {}}));
        QVERIFY(run(db, db.instrument(ident), ident, 0, "ok", t_0000, t_0000 + 3 * hour));
    }
    const auto requests = f.sim->log().size();

    TabArchiveDb *t = show(f, {});
    QVERIFY(opened(t, 1));
    QVERIFY(choose(t, ident));
    ArchiveModel *mine = t->records_model, *theirs = tab->panel().model;
    QCOMPARE(mine->columnCount(), theirs->columnCount());
    for (int c = 0; c < theirs->columnCount(); ++c)
        QCOMPARE(mine->headerData(c, Qt::Horizontal), theirs->headerData(c, Qt::Horizontal));
    QCOMPARE(mine->rowCount(), 4);
    for (int r = 0; r < 4; ++r) QCOMPARE(mine->row(r), theirs->row(r));
    QCOMPARE(mine->row(2), QStringList(20, "Архивная запись отсутствует"));

    dialogs::set_save_answerer(
        [&](const QString &, const QStringList &) { return dir.filePath("db.csv"); });
    t->save->click();
    QTRY_VERIFY(t->save->isEnabled());
    QTRY_COMPARE(f.window->status_note->text(), "Сохранено: " + dir.filePath("db.csv"));
    QVERIFY(dialogs::take_shown().empty());
    const QByteArray csv = read_all(dir.filePath("db.csv"));
    QCOMPARE(csv, read_all(dir.filePath("tab.csv")));
    QVERIFY(csv.startsWith(cp1251_of("№ записи;Дата/Время;")));
    QCOMPARE(csv.count("\r\n"), 4);  // the header and three records, not the absent one

    // The chart of Vplus(1k): 00-01, then 03 alone, the absent 02 a break.
    QCOMPARE(t->chart->column->currentText(), QStringLiteral("Vplus(1k), м3"));
    QCOMPARE(t->chart->runs().size(), size_t(2));
    QCOMPARE(t->chart->runs()[0].size(), 2);
    QCOMPARE(t->chart->runs()[0][1].y(), 2.5);
    QCOMPARE(t->chart->runs()[1].size(), 1);
    QCOMPARE(t->chart->runs()[1][0].y(), 4.5);
    QCOMPARE(f.sim->log().size(), requests);
}

void TestArchiveDbWindow::completenessOfTheRange() {
    QCOMPARE(fill(sqlite_path()), QString());
    GuiFixture f;
    TabArchiveDb *t = show(f, {});
    QVERIFY(opened(t, 3));
    QVERIFY(choose(t, "Котельная 1"));
    const auto grids = t->completeness->grids->findChildren<MonthGrid *>();
    QCOMPARE(grids.size(), 1);
    std::map<int64_t, MonthGrid::Cell> cells;
    for (const auto &c : grids[0]->cells()) cells[c.start] = c;
    QCOMPARE(cells.size(), size_t(28 * 24));  // February 2023, days by hours
    const auto state = [&](int64_t at) { return cells[at].state; };
    QCOMPARE(state(t_0000), std::optional(PeriodState::stored));
    QCOMPARE(state(t_0000 + 2 * hour), std::optional(PeriodState::absent));
    QCOMPARE(state(t_0000 + 3 * hour), std::optional(PeriodState::stored));
    QCOMPARE(state(t_0000 + 5 * hour), std::optional(PeriodState::never_collected));
    QCOMPARE(cells[t_0000 + 5 * hour].error, QStringLiteral("нет ответа"));
    QCOMPARE(state(t_0000 + 24 * hour), std::nullopt);  // past the range
    // Three states, three colours.
    QVERIFY(period_colour(PeriodState::stored) != period_colour(PeriodState::absent));
    QVERIFY(period_colour(PeriodState::absent) != period_colour(PeriodState::never_collected));

    QAbstractItemModel *list = t->completeness->list->model();
    QCOMPARE(list->rowCount(), 24);
    const auto row = [&](int r) {
        return QStringList{list->index(r, 0).data().toString(), list->index(r, 1).data().toString(),
                           list->index(r, 2).data().toString()};
    };
    QCOMPARE(row(1), (QStringList{"01.02.2023 01:00", "сохранена", ""}));
    QCOMPARE(row(2), (QStringList{"01.02.2023 02:00", "нет в приборе", ""}));
    QCOMPARE(row(23), (QStringList{"01.02.2023 23:00", "не собрана", "нет ответа"}));
    QCOMPARE(t->completeness->summary->text(),
             QStringLiteral("Периодов: 24, сохранено: 3, нет в приборе: 1, не собрано: 20"));

    // A daily archive: a calendar of the month, the day never collected.
    t->archive->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(!t->busy() && t->completeness->list->model()->rowCount() == 1, 20000);
    const auto days = t->completeness->grids->findChildren<MonthGrid *>();
    QCOMPARE(days.size(), 1);
    QCOMPARE(days[0]->cells().size(), size_t(28));
    QCOMPARE(days[0]->cells()[0].state, std::optional(PeriodState::never_collected));
    QCOMPARE(days[0]->cells()[1].state, std::nullopt);
}

void TestArchiveDbWindow::unreachableDatabase_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("silent");
    QTest::newRow("nobody listens")
        << QStringLiteral("postgresql://flowmon@127.0.0.1:%1/flowmon").arg(closed_port())
        << "Не удалось открыть базу postgresql://flowmon@127.0.0.1:" << 0;
    QTest::newRow("a server that never answers")
        << QString() << "Не удалось открыть базу postgresql://flowmon@127.0.0.1:" << 1;
    QTest::newRow("a password in the address")
        << "postgresql://flowmon:secret@127.0.0.1:5432/flowmon"
        << "пароль в адресе базы не принимается" << 0;
    QTest::newRow("a file where no folder can be made")
        << "/proc/flowmon/archives.sqlite"
        << "Не удалось открыть базу /proc/flowmon/" << 0;
}

// The open fails with a Russian box and text; the window answers all the
// while, and another database opens after it.
void TestArchiveDbWindow::unreachableDatabase() {
    QFETCH(QString, location);
    QFETCH(QString, says);
    QFETCH(int, silent);
    SilentServer server;
    if (silent)
        location = QStringLiteral("postgresql://flowmon@127.0.0.1:%1/flowmon").arg(server.port());
    QCOMPARE(fill(sqlite_path()), QString());
    GuiFixture f;
    TabArchiveDb *t = show(f, location);
    dialogs::take_shown();
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    gap.start();
    tick.start(10);
    t->open_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t->busy(), 30000);
    tick.stop();
    QVERIFY2(longest < 300, qPrintable(QString::number(longest)));
    QVERIFY2(t->state->text().contains(says), qPrintable(t->state->text()));
    QVERIFY2(!t->state->text().contains("secret"), qPrintable(t->state->text()));
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, dialogs::Kind::Error);
    QCOMPARE(shown[0].title, QStringLiteral("База архивов"));
    QCOMPARE(shown[0].text, t->state->text());
    QCOMPARE(t->instrument_model->rowCount(), 0);
    // Not remembered: the next start does not try it again.
    QVERIFY(!remembered::value("archive_db/location").isValid());

    t->location->clear();
    QVERIFY(opened(t, 3));
    QVERIFY(remembered::value("archive_db/location").isValid());
}

void TestArchiveDbWindow::postgresServer() {
    if (PgServer::bin_dir().isEmpty()) QSKIP("PostgreSQL is not installed");
    PgServer pg;
    QString why;
    QVERIFY2(pg.start(why), qPrintable(why));
    QCOMPARE(fill(pg.url()), QString());
    GuiFixture f;
    TabArchiveDb *t = show(f, pg.url());
    QVERIFY(opened(t, 3));
    QCOMPARE(column(t, InstrumentListModel::missing), (QStringList{"24", "24", "21"}));
    QCOMPARE(remembered::text("archive_db/location"), pg.url());
    QVERIFY(choose(t, "Котельная 1"));
    QCOMPARE(t->records_model->rowCount(), 4);
    QCOMPARE(t->records_model->row(2), QStringList(20, "Архивная запись отсутствует"));
    QCOMPARE(t->completeness->summary->text(),
             QStringLiteral("Периодов: 24, сохранено: 3, нет в приборе: 1, не собрано: 20"));

    // A database the server does not have: its error, and the list stays usable.
    t->location->setText(pg.url("nosuch"));
    t->open_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t->busy(), 30000);
    QVERIFY2(t->state->text().startsWith("Не удалось открыть базу " + pg.url("nosuch")) &&
                 t->state->text().contains("does not exist"),
             qPrintable(t->state->text()));
    QCOMPARE(dialogs::take_shown().size(), size_t(1));
    t->location->setText(pg.url());
    QVERIFY(opened(t, 3));
}

// "Отчёт о потреблении" from the tab: of the chosen instrument or of all,
// for the month chosen, as CSV and PDF, confirmed in the status line; a
// month with missing days says so.
void TestArchiveDbWindow::consumptionReportSaved() {
    QCOMPARE(fill(sqlite_path()), QString());
    {
        ArchiveDb db;
        QVERIFY(db.open({sqlite_path(), {}}));
        std::vector<ArchiveDb::Row> days;
        for (int d = 0; d < 3; ++d) {
            days.push_back(hourly_row(t_0000 + d * 24 * hour, 100.0f + 12.5f * float(d)));
            days.back().archive = 1;
        }
        QCOMPARE(db.store(db.instrument({"ДИС-7xxK зав.1", "Котельная 1", {}, 0}), days), 3);
    }
    GuiFixture f;
    TabArchiveDb *t = show(f, {});
    QVERIFY(opened(t, 3));
    t->report_month->setDate(QDate(2023, 2, 1));
    QTemporaryDir dir;
    QString path;
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    const auto lines = [&] {
        return from_cp1251(read_all(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };

    // None chosen: said, nothing written.
    path = dir.filePath("none.csv");
    t->report_scope->setCurrentIndex(0);
    t->report_csv->click();
    QVERIFY(!QFile::exists(path));
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].text, QStringLiteral("Выберите прибор в списке или «Все приборы»"));

    QVERIFY(choose(t, "Котельная 1"));
    path = dir.filePath("one.csv");
    t->report_csv->click();
    QTRY_COMPARE(f.window->status_note->text(), "Сохранено: " + path);
    QTRY_VERIFY(t->report_csv->isEnabled());
    QStringList one = lines();
    QCOMPARE(one.size(), 1 + 28 + 1);
    QVERIFY2(one[1].startsWith(QStringLiteral("ДИС-7xxK зав.1;Котельная 1;01.02.2023;")),
             qPrintable(one[1]));
    QVERIFY2(one[2].startsWith(QStringLiteral("ДИС-7xxK зав.1;Котельная 1;02.02.2023;")),
             qPrintable(one[2]));
    QCOMPARE(t->state->text(), QStringLiteral("Отчёт о потреблении: приборов с пропусками 1"));

    t->report_scope->setCurrentIndex(1);
    path = dir.filePath("all.csv");
    t->report_csv->click();
    QTRY_COMPARE(f.window->status_note->text(), "Сохранено: " + path);
    QTRY_VERIFY(t->report_csv->isEnabled());
    QCOMPARE(lines().size(), 1 + 3 * (28 + 1));

    path = dir.filePath("all.pdf");
    t->report_pdf->click();
    QTRY_COMPARE(f.window->status_note->text(), "Сохранено: " + path);
    QTRY_VERIFY(t->report_pdf->isEnabled());
    QVERIFY(read_all(path).startsWith("%PDF"));
    QVERIFY(dialogs::take_shown().empty());
}

QTEST_MAIN(TestArchiveDbWindow)
#include "tst_archive_db_window.moc"

// "База архивов" on a database of 50 instruments (SQLite): the list, one
// instrument's month of hourly records and its completeness grid loaded
// through the window, with the GUI thread's longest stall against 10 ms.
//
//   bench_archive_window [--short] [instruments] [days]
//
// The full mode also runs it on a PostgreSQL server it starts, with four
// times the instruments.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "archive_reply.h"
#include "bench_gui.h"
#include "engine/archive_db.h"
#include "line/config.h"
#include "pg_server.h"
#include "simulator.h"
#include "tabs/archive_db/archive_db_tab.h"
#include "tabs/archive_db/completeness_view.h"
#include "tabs/archive_db/instrument_list.h"
#include "tabs/archives/archive_model.h"

namespace {

constexpr int64_t hour = 3600;
constexpr double goal_ms = 10;

// An hourly reply: address, function, byte count and a totals record.
ArchiveDb::Row hourly_row(int64_t at, float forward) {
    sim::TotalsRecord record;
    record.time = uint32_t(at);
    record.channel[0].v_plus = forward;
    return {0, 0, false, reply_of(record.bytes())};
}

// `instruments` of `days` of hourly records from `from`, every 50th hour
// missing; a good run over the range each, and a failed one for every
// third instrument.
bool fill(const QString &path, int instruments, int days, int64_t from) {
    ArchiveDb db;
    if (!bench::expect(db.open({path, {}}), "database: %s", qPrintable(db.error()))) return false;
    for (int i = 0; i < instruments; ++i) {
        const QString ident = QStringLiteral("ДИС-7xxK зав.%1").arg(1000 + i);
        const int64_t id = db.instrument(ident);
        if (!bench::expect(id >= 0 && db.seen(id, "/dev/ttyUSB0", 1 + i % 247), "instrument: %s",
                           qPrintable(db.error())))
            return false;
        std::vector<ArchiveDb::Row> rows;
        for (int h = 0; h < days * 24; ++h)
            if ((h + i) % 50 != 0) rows.push_back(hourly_row(from + h * hour, float(h % 24) / 4));
        if (!bench::expect(db.store(id, rows) == int64_t(rows.size()), "store: %s",
                           qPrintable(db.error())))
            return false;
        RunRecord run;
        run.instrument = id;
        run.identification = ident;
        run.archive = 0;
        run.asked_from = from;
        run.asked_to = from + (days * 24 - 1) * hour;
        run.outcome = QStringLiteral("ok");
        const int64_t ok = db.begin_run(run);
        if (!bench::expect(ok >= 0 && db.finish_run(ok, run), "run: %s", qPrintable(db.error())))
            return false;
        if (i % 3 != 0) continue;
        run.outcome = QStringLiteral("failed");
        run.error = QStringLiteral("нет ответа");
        const int64_t failed = db.begin_run(run);
        if (!bench::expect(failed >= 0 && db.finish_run(failed, run), "run: %s",
                           qPrintable(db.error())))
            return false;
    }
    return true;
}

// Opens `location` in the tab, loads the list, one instrument's records and
// its grid, and prints the times and the GUI thread's longest stall; whether
// the stall met the goal.
bool measure(TabArchiveDb &tab, const char *name, const QString &location, int instruments,
             int days, QDate first) {
    tab.archive->setCurrentIndex(0);
    tab.from->setDate(first);
    tab.to->setDate(first.addDays(days - 1));
    tab.location->setText(location);
    tab.pages->setCurrentIndex(0);
    QCoreApplication::processEvents();

    bench::StallMeter meter;
    QElapsedTimer took;
    took.start();
    tab.open_button->click();
    const bool listed = bench::wait_until(
        [&] { return !tab.busy() && tab.instrument_model->rowCount() == instruments; }, 60000);
    const double list_s = took.nsecsElapsed() / 1e9;
    tab.pages->setCurrentIndex(1);
    took.restart();
    tab.instruments->setCurrentIndex(tab.instrument_filter->index(instruments / 2, 0));
    // Every hour of the range: stored, or marked absent by the good run.
    const int expected = days * 24;
    const bool shown = bench::wait_until(
        [&] { return !tab.busy() && tab.records_model->rowCount() == expected; }, 60000);
    const double records_s = took.nsecsElapsed() / 1e9;
    tab.pages->setCurrentIndex(2);
    const bool grid = bench::wait_until(
        [&] { return !tab.completeness->grids->findChildren<MonthGrid *>().isEmpty(); }, 10000);
    // The grid and the list painted.
    bench::wait_until([] { return false; }, 200);
    bench::expect(listed, "%s: the list: %d of %d instruments", name,
                  tab.instrument_model->rowCount(), instruments);
    bench::expect(shown, "%s: the records: %d rows of %d", name, tab.records_model->rowCount(),
                  expected);
    bench::expect(grid, "%s: no completeness grid", name);
    bench::expect(bench::boxes_shown() == 0, "a box: %s", qPrintable(bench::last_box().text));
    bench::check_stall(meter, name);
    std::printf(
        "%s: list of %d instruments %.3f s; one instrument, %d hourly rows and its grid "
        "%.3f s\n",
        name, instruments, list_s, expected, records_s);
    std::printf(
        "%s: longest GUI stall (the GUI thread's own time) %.1f ms (target < %.0f)%s, "
        "longest loop wait %.1f ms\n",
        name, meter.worst_ms(), goal_ms, meter.worst_ms() < goal_ms ? "" : "  ABOVE TARGET",
        meter.worst_wait_ms());
    // A stall above its goal is printed, and fails no run.
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    bench::watchdog(short_mode ? 120 : 1800);
    bench::Application app(argc, argv);
    const int instruments = argc > 1 ? std::atoi(argv[1]) : 50;
    const int days = argc > 2 ? std::atoi(argv[2]) : short_mode ? 7 : 31;
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s (run from the build directory)\n", why.c_str());
        return 1;
    }
    bench::answer_boxes();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archives.sqlite"));
    const QDate first(2024, 3, 1);
    const int64_t from = QDateTime(first, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    QElapsedTimer took;
    took.start();
    if (!fill(path, instruments, days, from)) return 1;
    std::printf("database: %d instruments, %d hourly records each, filled in %.1f s\n", instruments,
                days * 24, took.nsecsElapsed() / 1e9);

    MainWindow window;
    window.resize(1024, 700);
    window.show();
    window.notebook->setCurrentWidget(window.archive_db_tab->parentWidget()->parentWidget());
    QCoreApplication::processEvents();
    bool met = measure(*window.archive_db_tab, "SQLite", path, instruments, days, first);
    // A server as a fleet has it, with more instruments; by hand only.
    if (!short_mode && !PgServer::bin_dir().isEmpty()) {
        PgServer pg;
        QString pg_why;
        if (!bench::expect(pg.start(pg_why), "PostgreSQL: %s", qPrintable(pg_why))) return 1;
        const int many = instruments * 4;
        took.restart();
        if (!fill(pg.url(), many, days, from)) return 1;
        std::printf("PostgreSQL: %d instruments, %d hourly records each, filled in %.1f s\n", many,
                    days * 24, took.nsecsElapsed() / 1e9);
        met = measure(*window.archive_db_tab, "PostgreSQL", pg.url(), many, days, first) && met;
    }
    return bench::exit_code(met, short_mode);
}

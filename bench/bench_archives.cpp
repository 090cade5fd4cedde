// The largest archive read, free-period records one request each, through
// the real tab, library and simulator: records per second and the longest
// stall of the GUI thread on a free line; at 115200 bit/s the total time
// against the time the frames and the silences between them take on the
// wire, and the stall there; memory per stored row, of the heap and of the
// whole process.
//   bench_archives [--runs N] [--short] [records unthrottled]
//                  [records at 115200 bit/s] [hourly records to read and export]
// A message box (a failed read) is printed and ends the run with a failure.
// BENCH_TRACE=1 prints every turn of the GUI thread's loop busy over 5 ms,
// and every event that kept it busy over 2 ms.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/traffic_window.h"
#include "bench_common.h"
#include "bench_gui.h"
#include "core/checks.h"
#include "line/config.h"
#include "line/traffic_log.h"
#include "simulator.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"

namespace {

// Request: address, function, mode, archive 2, count 2, selector 6, CRC 2.
// Reply: address, function, byte count, 48 record bytes, CRC 2.
constexpr double kBytesPerRecord = 15 + 53;
constexpr int kLineBaud = 115200;
constexpr int kPeriod = 5;  // archiving period code 0

struct Run {
    double seconds = 0;
    double longest_stall_ms = 0;
    double longest_wait_ms = 0;  // the machine's late wake-ups included
    int rows = 0;
    int absent = 0;
};

// The allocator's blocks in use, the large ones it maps apart included.
size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Reads `records` periods of `sub_tab` from `from` on, `interval` seconds
// each, through the tab.
Run read_range(Tab4 &tab, SubTab sub_tab, int64_t from, int64_t interval, int records) {
    // A fresh panel: an empty table.
    tab.archive_notebook->setCurrentIndex(int(SubTab::daily));
    tab.archive_notebook->setCurrentIndex(int(sub_tab));
    QCoreApplication::processEvents();
    tab.panel().from->setText(seconds_to_date(from));
    tab.panel().to->setText(seconds_to_date(from + int64_t(records) * interval));
    if (tab.panel().period) tab.panel().period->setText(QString::number(interval));

    Run run;
    QEventLoop loop;
    bench::StallMeter meter(1);
    QElapsedTimer clock_since_press;
    QObject::connect(tab.panel().model, &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (tab.panel().model->rowCount() >= records) loop.quit();
    });
    QTimer ended;  // a read that ends short
    QObject::connect(&ended, &QTimer::timeout, [&] {
        if (!tab.reading() && tab.panel().read->isEnabled()) loop.quit();
    });
    ended.start(100);
    clock_since_press.start();
    tab.panel().read->click();
    // Ten records a second at the least, even on a loaded machine.
    bench::exec_within(loop, 60000 + 100 * records, "the archive read");
    run.seconds = clock_since_press.nsecsElapsed() / 1e9;
    bench::check_stall(meter, "archive read");
    run.longest_stall_ms = meter.worst_ms();
    run.longest_wait_ms = meter.worst_wait_ms();
    run.rows = tab.panel().model->rowCount();
    for (int i = 0; i < run.rows; ++i)
        run.absent += tab.panel().model->row(i).constFirst() == no_archive_entry ? 1 : 0;
    // Let the worker finish and the last texts arrive.
    bench::expect(bench::wait_until([&] { return !tab.reading(); }, 10000),
                  "the archive read did not end");
    QCoreApplication::processEvents();
    bench::expect(run.rows == records && run.absent == 0 && bench::plausible(run.seconds),
                  "%d of %d records read (%d absent) in %.3f s", run.rows, records, run.absent,
                  run.seconds);
    return run;
}

// Reads `records` free-period records ending at the newest one.
Run read(Tab4 &tab, sim::Simulator &sim, int records) {
    const int64_t clock = sim.get_u32(432769);
    const int64_t newest = clock / kPeriod * kPeriod - kPeriod;
    return read_range(tab, SubTab::free_period, newest - int64_t(records - 1) * kPeriod, kPeriod,
                      records);
}

// Saves the panel's export list through the tab while a timer measures the
// window; prints and returns whether it was saved.
bool export_rows(Tab4 &tab, int rows) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.csv"));
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    QString noted;
    dialogs::set_note_sink([&](const QString &text) { noted = text; });
    bench::StallMeter meter;
    QElapsedTimer took;
    took.start();
    tab.panel().save->click();
    bench::wait_until([&] { return tab.panel().save->isEnabled() && meter.ticks() > 0; }, 60000);
    const double seconds = took.nsecsElapsed() / 1e9;
    bench::check_stall(meter, "export");
    // No box, the save's note, and a file with a line per row.
    const bool saved = bench::expect(
        tab.panel().save->isEnabled() && bench::boxes_shown() == 0 &&
            noted == QStringLiteral("Сохранено: ") + path && QFileInfo(path).size() > rows * 10,
        "export of %d rows: %d boxes, the note \"%s\", %lld bytes", rows, bench::boxes_shown(),
        qPrintable(noted), QFileInfo(path).size());
    dialogs::set_note_sink({});
    std::printf("export of %d rows: %.3f s, %.0f kB\n", rows, seconds,
                QFileInfo(path).size() / 1024.0);
    bench::Stalls stalls;
    stalls.add(meter);
    stalls.print(("export of " + std::to_string(rows) + " rows").c_str());
    bench::boxes_shown() = 0;
    return saved;
}

// The same requests straight through the library: the link's own share.
struct Alone {
    double seconds = 0;
    int failures = 0;
};

Alone library_alone(sim::Simulator &sim, int records) {
    const int64_t clock = sim.get_u32(432769);
    const int64_t newest = clock / kPeriod * kPeriod - kPeriod;
    const int64_t from = newest - int64_t(records - 1) * kPeriod;
    ReadInputs in;
    in.from = seconds_to_date(from);
    in.to = seconds_to_date(from + int64_t(records) * kPeriod);
    in.period = QString::number(kPeriod);
    const ReadPlan plan = *plan_read(SubTab::free_period, in).plan;
    std::vector<uint8_t> reply;
    Alone alone;
    QElapsedTimer took;
    took.start();
    for (int64_t i = 0; i < plan.requests; ++i) {
        const ArchiveRequest r = request_args(plan, i);
        reply.assign(size_t(plan.buffer_size), 0);
        if (config::c_program.read_archive(r.archive.data(), r.count.data(), r.selector.data(),
                                           r.mode, reply.data(), 1) == -1)
            ++alone.failures;
    }
    alone.seconds = took.nsecsElapsed() / 1e9;
    return alone;
}

double wire(int records) {
    return bench::wire_seconds(records * kBytesPerRecord, records, kLineBaud);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 3);
    bench::watchdog(short_mode ? 90 : 3600);
    bench::Application app(argc, argv);
    const int fast = argc > 1 ? std::atoi(argv[1]) : short_mode ? 1000 : 14440;
    const int slow = argc > 2 ? std::atoi(argv[2]) : short_mode ? 200 : 14440;
    const int big = argc > 3 ? std::atoi(argv[3]) : short_mode ? 1000 : 200000;

    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s (run from the build directory)\n", why.c_str());
        return 1;
    }
    bench::answer_boxes();
    sim::Options options;
    options.ticking = false;
    options.keep_log = false;  // the simulator runs in this process
    sim::Simulator sim(options);
    if (!sim.start()) {
        std::perror("simulator");
        return 1;
    }
    sim.set(416388, 0);
    if (config::c_program.build_server(1, sim.port().c_str(), kLineBaud, 'N', 0, 500000, 0,
                                       20000) != 0) {
        std::fprintf(stderr, "cannot open %s\n", sim.port().c_str());
        return 1;
    }
    config::return_code = 0;  // the tab reads only over an open link

    config::tab_num = 3;
    Tab4 tab;
    tab.resize(1200, 640);
    tab.show();
    tab.archive_notebook->setCurrentIndex(int(SubTab::free_period));
    QCoreApplication::processEvents();

    // The traffic log's ring takes its memory as it fills, up to its
    // capacity, whatever is read: full from the start, it stays out of the
    // rows' figure.
    for (size_t i = 0; i < traffic::log().capacity(); ++i) traffic::log().append(traffic::Entry{});
    traffic::log().clear();
    // Every read below checks its rows and counts a failure itself; the
    // rest of the run goes on only while none has come.
    const auto complete = [] { return bench::failures() == 0 && bench::boxes_shown() == 0; };
    bool met = true;
    read(tab, sim, 500);
    std::vector<double> rates, heap_rows, resident_rows;
    bench::Stalls fast_stalls;
    for (int run = 0; run < runs && complete(); ++run) {
        // Memory of the rows: measured over the first run, after a short
        // read has made what any read needs once (fonts, the view's own
        // state), so that only what grows with the rows is counted.
        const size_t heap_before = heap_in_use();
        const double resident_before = bench::resident_bytes();
        const Run free_line = read(tab, sim, fast);
        if (run == 0) {
            heap_rows.push_back((double(heap_in_use()) - double(heap_before)) / free_line.rows);
            resident_rows.push_back((bench::resident_bytes() - resident_before) / free_line.rows);
        }
        rates.push_back(free_line.rows / free_line.seconds);
        fast_stalls.stall_ms.push_back(free_line.longest_stall_ms);
        fast_stalls.wait_ms.push_back(free_line.longest_wait_ms);
    }
    std::printf("unthrottled, %d records a run: records/s %s\n", fast,
                bench::describe(bench::spread(rates), "%.0f").c_str());
    fast_stalls.print("unthrottled");
    if (!heap_rows.empty())
        std::printf(
            "memory per stored row: heap %.0f bytes, resident %.0f bytes (target resident <= "
            "128) %s\n",
            heap_rows[0], resident_rows[0], resident_rows[0] <= 128 ? "ok" : "MISSED");

    // The export of what the last run read, written on the job thread.
    if (complete()) export_rows(tab, fast);

    // 200,000 hourly totals records, read unthrottled and exported.
    if (complete() && big > 0) {
        const int64_t first = (int64_t(sim.get_u32(432769)) / 3600 - big - 1) * 3600;
        std::vector<uint8_t> payload(64, 0);
        for (int k = 0; k < big; ++k) {
            const uint32_t t = uint32_t(first + int64_t(k) * 3600);
            for (int b = 0; b < 4; ++b) payload[size_t(b)] = uint8_t(t >> (24 - 8 * b));
            payload[8] = uint8_t(k);  // a volume that differs from row to row
            sim.set_archive_record(0, int(t), payload);
        }
        const Run hourly = read_range(tab, SubTab::hourly, first, 3600, big);
        std::printf("%d hourly records: %.1f s, %.0f records/s\n", hourly.rows, hourly.seconds,
                    hourly.rows / hourly.seconds);
        bench::Stalls({{hourly.longest_stall_ms}, {hourly.longest_wait_ms}})
            .print((std::to_string(big) + " hourly records").c_str());
        if (complete()) export_rows(tab, big);
    }

    sim.set_baud(kLineBaud);
    std::vector<double> ratios;
    bench::Stalls slow_stalls;
    for (int run = 0; run < runs && complete(); ++run) {
        const Run line = read(tab, sim, slow);
        ratios.push_back(line.seconds / wire(line.rows));
        bench::expect(bench::plausible_wire_ratio(ratios.back()), "read ratio %.3f at %d bit/s",
                      ratios.back(), kLineBaud);
        slow_stalls.stall_ms.push_back(line.longest_stall_ms);
        slow_stalls.wait_ms.push_back(line.longest_wait_ms);
    }
    if (!ratios.empty()) {
        const bench::Spread ratio = bench::spread(ratios);
        met = met && ratio.median <= 1.05;
        std::printf(
            "%d bit/s, %d records a run, against wire time plus silences: ratio %s (target median "
            "<= 1.05) %s\n",
            kLineBaud, slow, bench::describe(ratio).c_str(),
            ratio.median <= 1.05 ? "ok" : "MISSED");
        slow_stalls.print((std::to_string(kLineBaud) + " bit/s").c_str());

        const Alone alone = library_alone(sim, slow);
        const double alone_ratio = alone.seconds / wire(slow);
        std::printf("%d bit/s, the library alone: %d records in %.3f s, ratio %.3f, %d failed\n",
                    kLineBaud, slow - alone.failures, alone.seconds, alone_ratio, alone.failures);
        bench::expect(alone.failures == 0 && bench::plausible_wire_ratio(alone_ratio),
                      "the library alone: %d failed, ratio %.3f", alone.failures, alone_ratio);
    }

    // The same read with the traffic log open beside the tab, taking every
    // request's row.
    if (complete()) {
        TrafficWindow log_window;
        log_window.show();
        // Its first paint is the opening's, not the read's.
        bench::wait_until([] { return false; }, 300);
        const Run logged = read(tab, sim, slow);
        log_window.fetch();
        bench::Stalls({{logged.longest_stall_ms}, {logged.longest_wait_ms}})
            .print((std::to_string(kLineBaud) + " bit/s with the traffic log open").c_str());
        std::printf("%d rows in the traffic log\n", log_window.model->rowCount());
        bench::expect(log_window.model->rowCount() >= slow, "%d rows in the traffic log, not %d",
                      log_window.model->rowCount(), slow);
    }

    config::c_program.close_connection();
    sim.stop();
    bench::expect(bench::boxes_shown() == 0, "a box: \"%s\"", qPrintable(bench::last_box().text));
    return bench::exit_code(met, short_mode);
}

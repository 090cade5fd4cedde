// The largest archive read, free-period records one request each, through
// the real tab, library and simulator: records per second and the longest
// stall of the GUI thread on a free line; at 115200 bit/s the total time
// against the time the frames take on the wire; memory per stored row.
//   bench_archives [records unthrottled] [records at 115200 bit/s]
// BENCH_TRACE=1 prints every gap of the GUI thread over 10 ms.
#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "archive_model.h"
#include "archives.h"
#include "checks.h"
#include "config.h"
#include "simulator.h"

namespace {

// Request: address, function, mode, archive 2, count 2, selector 6, CRC 2.
// Reply: address, function, byte count, 48 record bytes, CRC 2.
constexpr double kBitsPerRecord = (15 + 53) * 10.0;
constexpr int kLineBaud = 115200;
constexpr int kPeriod = 5;  // archiving period code 0

struct Run {
    double seconds = 0;
    double longest_stall_ms = 0;
    int rows = 0;
    int absent = 0;
};

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// Reads `records` free-period records ending at the newest one.
Run read(Tab4 &tab, sim::Simulator &sim, int records) {
    // A fresh panel: an empty table.
    tab.archive_notebook->setCurrentIndex(int(SubTab::hourly));
    tab.archive_notebook->setCurrentIndex(int(SubTab::free_period));
    QCoreApplication::processEvents();
    const int64_t clock = sim.get_u32(432769);
    const int64_t newest = clock / kPeriod * kPeriod - kPeriod;
    const int64_t from = newest - int64_t(records - 1) * kPeriod;
    tab.panel().from->setText(seconds_to_date(from));
    tab.panel().to->setText(seconds_to_date(from + int64_t(records) * kPeriod));
    tab.panel().period->setText(QString::number(kPeriod));

    Run run;
    QEventLoop loop;
    QElapsedTimer clock_since_press, since_tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double gap = since_tick.nsecsElapsed() / 1e6;
        if (gap > 10 && qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "stall %.1f ms at %.3f s, %d rows\n", gap,
                         clock_since_press.nsecsElapsed() / 1e9, tab.panel().model->rowCount());
        run.longest_stall_ms = std::max(run.longest_stall_ms, gap);
        since_tick.restart();
    });
    since_tick.start();
    probe.start();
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
    loop.exec();
    run.seconds = clock_since_press.nsecsElapsed() / 1e9;
    run.rows = tab.panel().model->rowCount();
    for (int i = 0; i < run.rows; ++i)
        run.absent += tab.panel().model->row(i).constFirst() == no_archive_entry ? 1 : 0;
    probe.stop();
    // Let the worker finish and the last texts arrive.
    while (tab.reading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return run;
}

// The same requests straight through the library: the link's own share.
double library_alone(sim::Simulator &sim, int records) {
    const int64_t clock = sim.get_u32(432769);
    const int64_t newest = clock / kPeriod * kPeriod - kPeriod;
    const int64_t from = newest - int64_t(records - 1) * kPeriod;
    ReadInputs in;
    in.from = seconds_to_date(from);
    in.to = seconds_to_date(from + int64_t(records) * kPeriod);
    in.period = QString::number(kPeriod);
    const ReadPlan plan = *plan_read(SubTab::free_period, in).plan;
    std::vector<uint8_t> reply;
    QElapsedTimer took;
    took.start();
    for (int64_t i = 0; i < plan.requests; ++i) {
        const ArchiveRequest r = request_args(plan, i);
        reply.assign(size_t(plan.buffer_size), 0);
        config::c_program.read_archive(r.archive.data(), r.count.data(), r.selector.data(), r.mode,
                                       reply.data(), 1);
    }
    return took.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int fast = argc > 1 ? std::atoi(argv[1]) : 14440;
    const int slow = argc > 2 ? std::atoi(argv[2]) : 14440;

    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s (run from the build directory)\n", why.c_str());
        return 1;
    }
    sim::Options options;
    options.ticking = false;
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

    config::tab_num = 3;
    Tab4 tab;
    tab.resize(1200, 640);
    tab.show();
    tab.archive_notebook->setCurrentIndex(int(SubTab::free_period));
    QCoreApplication::processEvents();
    const size_t heap_before = heap_in_use();
    const Run free_line = read(tab, sim, fast);
    const double per_row = (double(heap_in_use()) - double(heap_before)) / free_line.rows;
    std::printf(
        "unthrottled: %d rows in %.3f s, %.0f records/s, longest GUI stall %.1f ms (target "
        "none over 50 ms), %.0f bytes per stored row, %d absent\n",
        free_line.rows, free_line.seconds, free_line.rows / free_line.seconds,
        free_line.longest_stall_ms, per_row, free_line.absent);

    sim.set_baud(kLineBaud);
    const Run line = read(tab, sim, slow);
    const double wire = line.rows * kBitsPerRecord / kLineBaud;
    std::printf(
        "%d bit/s: %d rows in %.3f s, wire time %.3f s, ratio %.3f (target <= 1.05), longest "
        "GUI stall %.1f ms\n",
        kLineBaud, line.rows, line.seconds, wire, line.seconds / wire, line.longest_stall_ms);

    const double alone = library_alone(sim, slow);
    std::printf("%d bit/s, the library alone: %d records in %.3f s, ratio %.3f\n", kLineBaud, slow,
                alone, alone / (slow * kBitsPerRecord / kLineBaud));

    config::c_program.close_connection();
    sim.stop();
    return free_line.rows == fast && line.rows == slow ? 0 : 1;
}

// Memory of the traffic log with its window open and filtered: a worker
// fills the ring past its bound again and again while the window takes its
// batches, and after each fill cycle the resident memory of the whole
// process is printed against the idle program (window shown, log empty),
// with the heap in use and the longest stall of the event loop. Each cycle
// ends with a save of the rows shown.
//   bench_traffic_window [--runs N] [--short] [entries per second]
// A run is one fill cycle after the first one that fills the ring. A cycle
// whose rows differ from what the log holds under the filter is a failure:
// then no verdict is printed.
#include <malloc.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/traffic_window.h"
#include "bench_common.h"
#include "bench_gui.h"
#include "line/traffic_log.h"

namespace {

constexpr int kTab = 4;  // the filter shows "Измерения"

// The allocator's blocks in use, the large ones it maps apart included.
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// What a measurement poll logs: mostly the measurements tab, now and then
// another tab, a failure in ten.
traffic::Entry entry_number(uint64_t n) {
    traffic::Entry e;
    e.time_ms = 1700000000000 + int64_t(n) * 7;
    e.round_trip_us = uint32_t(9000 + n % 500);
    e.op = traffic::Op::read_reg_entry_input;
    e.address = int32_t(349577 + n % 12 * 2);
    e.tab = int8_t(n % 4 == 3 ? n % 10 : kTab);
    e.result = n % 10 == 7 ? traffic::Result::no_answer : traffic::Result::ok;
    e.value_count = 2;
    e.values = {uint16_t(n), 0x4148};
    e.request_len = 8;
    e.request = {0x01, 0x04, 0x00, 0x1A, 0x00, 0x02, 0x10, 0x0D};
    e.reply_len = e.result == traffic::Result::ok ? 9 : 0;
    e.reply = {0x01, 0x04, 0x04, 0x41, 0x48, 0x00, 0x00, 0x12, 0x34};
    return e;
}

bool shown(const traffic::Entry &e) {
    return e.tab == kTab;
}

struct Cycle {
    double resident = 0;  // above idle
    double heap = 0;      // above idle
    double stall_ms = 0;
    double wait_ms = 0;
    double batch_ms = 0;  // the longest fetch of the window: a batch taken
    double seconds = 0;
    bool rows_match = false;
    bool saved = false;
};

// "Сохранить" on what the window shows, as the user would once a cycle;
// true when the file was written.
bool save(TrafficWindow &window) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.csv"));
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    window.save_button->click();
    bench::wait_until([&] { return window.save_button->isEnabled(); }, 60000);
    dialogs::set_save_answerer({});
    return bench::boxes_shown() == 0 && QFileInfo(path).size() > 0;
}

// Appends one ring's worth at `rate` a second from a worker while the
// window takes batches every 20 ms; then lets the window catch up and
// compares its rows with the held entries that pass the filter.
Cycle fill(TrafficWindow &window, int rate, double idle_resident, double idle_heap) {
    const size_t count = traffic::log().capacity();
    std::atomic<bool> done{false};
    QElapsedTimer took;
    took.start();
    std::thread worker([&] {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        for (size_t i = 0; i < count; ++i) {
            traffic::log().append(entry_number(traffic::log().last_seq() + 1));
            if (i % 100 == 99)
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(int64_t((i + 1) * 1e6 / rate)));
        }
        done = true;
    });
    Cycle c;
    {
        bench::StallMeter meter;
        QTimer taker;
        QObject::connect(&taker, &QTimer::timeout, &window, [&] {
            QElapsedTimer batch;
            batch.start();
            window.fetch();
            c.batch_ms = std::max(c.batch_ms, batch.nsecsElapsed() / 1e6);
        });
        taker.start(20);
        bench::wait_until([&] { return done.load(); }, 600000);
        worker.join();
        bench::check_stall(meter, "filling the log");
        c.stall_ms = meter.worst_ms();
        c.wait_ms = meter.worst_wait_ms();
    }
    // The rest, taken at once: no longer the window at work while it fills.
    for (int i = 0; i < 200; ++i) {
        window.fetch();
        QCoreApplication::processEvents();
    }
    c.seconds = took.nsecsElapsed() / 1e9;
    // In batches: a copy of the whole ring would weigh in the figures.
    size_t expected = 0;
    for (uint64_t after = 0;;) {
        const auto batch = traffic::log().since(after, 1000);
        if (batch.empty()) break;
        for (const auto &e : batch) expected += shown(e) ? 1 : 0;
        after = batch.back().seq;
    }
    c.rows_match = size_t(window.view->model()->rowCount()) == expected;
    c.saved = save(window);
    c.resident = bench::resident_bytes() - idle_resident;
    c.heap = heap_in_use() - idle_heap;
    return c;
}

double mib(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

void print(const char *name, const Cycle &c) {
    std::printf(
        "%s: resident +%.1f MiB, heap +%.1f MiB above idle, longest stall %.1f ms, "
        "the loop's longest wait %.1f ms, longest batch %.1f ms, %.1f s, rows %s, %s\n",
        name, mib(c.resident), mib(c.heap), c.stall_ms, c.wait_ms, c.batch_ms, c.seconds,
        c.rows_match ? "as held" : "DIFFER", c.saved ? "saved" : "NOT SAVED");
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 3);
    bench::watchdog(short_mode ? 90 : 1800);
    bench::Application app(argc, argv);
    bench::answer_boxes();
    // The window remembers its filters: in a file of the run's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const int rate = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 40000;

    TrafficWindow window;
    window.show();
    window.tab_filter->setCurrentIndex(window.tab_filter->findData(kTab));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    const double idle_resident = bench::resident_bytes();
    const double idle_heap = heap_in_use();
    std::printf("idle: resident %.1f MiB, heap %.1f MiB; ring of %zu entries, %d entries/s\n",
                mib(idle_resident), mib(idle_heap), traffic::log().capacity(), rate);

    const Cycle first = fill(window, rate, idle_resident, idle_heap);
    print("first fill", first);
    bool valid = first.rows_match && first.saved;
    std::vector<double> resident, heap, batches;
    bench::Stalls stalls;
    for (int r = 0; r < runs && valid; ++r) {
        const Cycle c = fill(window, rate, idle_resident, idle_heap);
        print(("cycle " + std::to_string(r + 1)).c_str(), c);
        valid = c.rows_match && c.saved;
        resident.push_back(mib(c.resident));
        heap.push_back(mib(c.heap));
        stalls.stall_ms.push_back(c.stall_ms);
        stalls.wait_ms.push_back(c.wait_ms);
        batches.push_back(c.batch_ms);
    }
    if (!valid) {
        std::fprintf(stderr,
                     "rows differ from the log or a save failed: the figures are not "
                     "valid\n");
        return 1;
    }
    bench::expect(!resident.empty(), "no cycle measured");
    const auto res = bench::spread(resident);
    std::printf("resident above idle, MiB, ring full: %s\n", bench::describe(res, "%.1f").c_str());
    std::printf("heap above idle, MiB, ring full:     %s\n",
                bench::describe(bench::spread(heap), "%.1f").c_str());
    std::printf("longest batch, ms:                   %s\n",
                bench::describe(bench::spread(batches), "%.1f").c_str());
    const double growth = resident.back() - resident.front();
    std::printf(
        "resident above idle (target <= 32 MiB): %.1f MiB %s; growth over the cycles "
        "%.1f MiB (target flat, <= 1) %s\n",
        res.max, res.max <= 32 ? "ok" : "MISSED", growth, growth <= 1 ? "ok" : "MISSED");
    stalls.print("filling the log");
    return bench::exit_code(res.max <= 32 && growth <= 1, short_mode);
}

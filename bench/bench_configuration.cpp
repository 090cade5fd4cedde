// "Считать всё" of a four-channel instrument at 19200 baud through the
// configuration tab: the time against the wire time of its frames plus the
// 3.5-character silence before each answer, and the window's longest stall
// while it runs.
// Run from the build directory, where ./c_files/main.so is found.
//   bench_configuration [--runs N] [--short]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_common.h"
#include "bench_gui.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/configuration/config_read.h"
#include "tabs/configuration/configuration.h"

namespace {

constexpr int baud = 19200;

// Each request's frame and its answer: a function-3 or -4 answer is five
// bytes and two a register.
double wire_seconds(const std::vector<sim::Request> &log) {
    double bytes = 0;
    for (const auto &r : log) bytes += double(r.frame.size()) + 5 + 2 * r.count;
    return bench::wire_seconds(bytes, int(log.size()), baud);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 5);
    bench::watchdog(short_mode ? 60 : 1800);
    bench::Application app(argc, argv);
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s\n", why.c_str());
        return 1;
    }
    bench::answer_boxes();
    sim::Options options;
    options.ticking = false;
    options.channels = 4;
    sim::Simulator s(options);
    if (!s.start()) return 1;
    s.set_baud(baud);
    if (config::c_program.build_server(1, s.port().c_str(), baud, 'N', 0, 500000, 0, 20000) != 0) {
        std::fprintf(stderr, "the link did not open on %s\n", s.port().c_str());
        return 1;
    }
    config::return_code = 0;
    config::number_of_retries = 1;
    config::number_channel = 4;
    config::configuration_device = 0;

    TabConfiguration tab([] { return QStringLiteral("bench"); });
    tab.show();
    std::vector<double> ratios;
    bench::Stalls stalls;
    int fields = 0;
    for (int run = 0; run < runs; ++run) {
        s.clear_log();
        bench::StallMeter meter;
        QElapsedTimer took;
        took.start();
        tab.read_button->click();
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!tab.busy()) loop.quit();
        });
        poll.start(1);
        if (!bench::exec_within(loop, 60000, "\"Считать всё\"")) break;
        const double seconds = double(took.nsecsElapsed()) / 1e9;
        const auto log = s.log();
        ratios.push_back(seconds / wire_seconds(log));
        bench::check_stall(meter, "\"Считать всё\"");
        stalls.add(meter);
        fields = tab.last_read() ? int(tab.last_read()->entries.size()) : 0;
        bench::expect(fields > 0 && !log.empty() && bench::plausible_wire_ratio(ratios.back()),
                      "run %d: %d fields, %d transactions, ratio %.3f", run + 1, fields,
                      int(log.size()), ratios.back());
        std::printf("run %d: ratio %.3f, stall %.2f ms\n", run + 1, ratios.back(),
                    stalls.stall_ms.back());
        if (run == 0)
            std::printf("run 1: %d fields, %d transactions, %.2f s, wire %.2f s\n", fields,
                        int(log.size()), seconds, wire_seconds(log));
    }
    // The table's refill, the one piece of the read's end on the GUI thread.
    QElapsedTimer refill;
    refill.start();
    tab.only_differences->toggle();
    tab.only_differences->toggle();
    std::printf("table of %d fields filled twice in %.2f ms\n", fields,
                double(refill.nsecsElapsed()) / 1e6);
    // The same reads straight from this thread, without the tab and its
    // job: what the line and the library take by themselves.
    std::vector<double> floors;
    for (int run = 0; run < runs; ++run) {
        s.clear_log();
        std::vector<configuration::Entry> entries;
        QElapsedTimer took;
        took.start();
        configuration::read_units(
            configuration::units(4), entries, [] { return false; }, [](configuration::Progress) {});
        floors.push_back(double(took.nsecsElapsed()) / 1e9 / wire_seconds(s.log()));
        bench::expect(!entries.empty() && bench::plausible_wire_ratio(floors.back()),
                      "without the tab: %d fields, ratio %.3f", int(entries.size()), floors.back());
    }
    std::printf("the same reads without the tab: ratio %s\n",
                bench::describe(bench::spread(floors)).c_str());
    const bench::Spread ratio = bench::spread(ratios);
    const bool ratio_ok = ratio.median <= 1.05;
    bench::expect(ratio.samples == runs, "%d of %d reads measured", ratio.samples, runs);
    bench::expect(bench::boxes_shown() == 0, "a box: \"%s\"", qPrintable(bench::last_box().text));
    std::printf(
        "\"Считать всё\", 4 channels at %d baud, against wire time plus silences: ratio %s "
        "(target median <= 1.05) %s\n",
        baud, bench::describe(ratio).c_str(), ratio_ok ? "ok" : "MISSED");
    stalls.print("\"Считать всё\"");
    config::c_program.close_connection();
    s.stop();
    return bench::exit_code(ratio_ok, short_mode);
}

// Measurements polling against the simulator: one four-channel pass at
// 19200 baud against the wire time of its frames and silences, and the
// longest stall of the GUI event loop while polling at 19200 and
// unthrottled, with the unthrottled pass rate.
// Run from the build directory, where ./c_files/main.so is found.
//   bench_live [--runs N] [--short]
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench_common.h"
#include "bench_gui.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/measure/measure.h"

namespace {

constexpr int baud = 19200;
constexpr int reads_per_pass = 48;

// Wire time of the requests in `log`: request and answer frames and the
// silence before each answer. A read answer is address, function, byte
// count, data and CRC.
double wire_seconds(const std::vector<sim::Request> &log) {
    double bytes = 0;
    for (const auto &r : log) bytes += double(r.frame.size()) + 5 + 2 * r.count;
    return bench::wire_seconds(bytes, int(log.size()), baud);
}

// Runs the event loop until channel 4 has been shown `passes` times, or
// `limit_ms` have passed, and returns the time of each showing, in seconds
// from the call.
std::vector<double> poll_passes(Tab5 &tab, int passes, int limit_ms) {
    std::vector<double> at;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    const auto c = QObject::connect(&tab, &Tab5::values_shown, &loop, [&](int channel) {
        if (channel != 4 || int(at.size()) >= passes) return;
        at.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (int(at.size()) >= passes) loop.quit();
    });
    tab.startread();
    bench::exec_within(loop, limit_ms, "polling");
    QObject::disconnect(c);
    tab.stopread();
    bench::expect(int(at.size()) == passes, "%d of %d passes shown", int(at.size()), passes);
    bench::expect(bench::wait_until([&] { return tab.poller().flag_read.load() == 0; }, 10000),
                  "the poller did not end");
    QCoreApplication::processEvents();
    return at;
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
    sim::Options options;
    options.channels = 4;
    sim::Simulator s(options);
    if (!s.start()) return 1;
    if (config::c_program.build_server(1, s.port().c_str(), baud, 'N', 1, 0, 0, 20000) != 0) {
        std::fprintf(stderr, "the link did not open on %s\n", s.port().c_str());
        return 1;
    }
    config::return_code = 0;  // the tab polls only an open link
    config::number_channel = 4;
    // The whole window, shown, so that the stalls below include repainting
    // the changed cells, the trend and the status line's figures. It
    // remembers its place: in a file of the run's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    MainWindow window;
    window.show();
    window.notebook->setCurrentIndex(4);  // "Измерения"
    Tab5 &tab = *window.measure_tab;
    // The window's first paint is no stall of the polling.
    bench::wait_until([] { return false; }, 300);

    // Throttled: the pass time between consecutive passes of the worker,
    // and the stall of the event loop meanwhile.
    s.set_baud(baud);
    std::vector<double> ratios;
    bench::Stalls slow_stalls;
    int reads = 0;
    for (int run = 0; run < runs; ++run) {
        s.clear_log();
        const int passes = short_mode ? 3 : 8;
        bench::StallMeter meter;
        const std::vector<double> at = poll_passes(tab, passes + 1, 10000 * passes);
        bench::check_stall(meter, "polling at 19200");
        slow_stalls.add(meter);
        auto log = s.log();
        log.resize(std::min<size_t>(log.size(), reads_per_pass));
        reads = int(log.size());
        bench::expect(reads == reads_per_pass, "%d reads in a pass, not %d", reads, reads_per_pass);
        if (at.size() < 2) break;
        ratios.push_back((at.back() - at.front()) / passes / wire_seconds(log));
        bench::expect(bench::plausible_wire_ratio(ratios.back()), "pass ratio %.3f", ratios.back());
    }
    const bench::Spread ratio = bench::spread(ratios);
    bench::expect(ratio.samples > 0, "no pass measured at %d baud", baud);
    const bool slow_met = ratio.median <= 1.05;
    std::printf(
        "pass of %d reads at %d baud against wire time plus silences: ratio %s (target median "
        "<= 1.05) %s\n",
        reads, baud, bench::describe(ratio).c_str(), ratio.median <= 1.05 ? "ok" : "MISSED");
    slow_stalls.print((std::to_string(baud) + " baud").c_str());

    // Unthrottled: passes per second and the stall of the event loop.
    s.set_baud(0);
    std::vector<double> rates;
    bench::Stalls fast_stalls;
    for (int run = 0; run < runs && bench::failures() == 0; ++run) {
        bench::StallMeter meter;
        const int fast_passes = short_mode ? 40 : 200;
        const std::vector<double> fast = poll_passes(tab, fast_passes + 1, 60000);
        bench::check_stall(meter, "polling unthrottled");
        fast_stalls.add(meter);
        if (fast.size() < 2) break;
        rates.push_back(fast_passes / (fast.back() - fast.front()));
        bench::expect(bench::plausible(rates.back()), "%.1f passes/s", rates.back());
    }
    bench::expect(!rates.empty(), "no unthrottled pass measured");
    std::printf("unthrottled: passes/s %s\n",
                bench::describe(bench::spread(rates), "%.1f").c_str());
    fast_stalls.print("unthrottled");

    config::c_program.close_connection();
    s.stop();
    return bench::exit_code(slow_met, short_mode);
}

// Measurements polling against the simulator: one four-channel pass at
// 19200 baud against the wire time of its frames, then the unthrottled pass
// rate and the longest stall of the GUI event loop while polling.
// Run from the build directory, where ./c_files/main.so is found.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config.h"
#include "measure.h"
#include "simulator.h"

namespace {

constexpr int baud = 19200;
constexpr int reads_per_pass = 48;

// Wire time of the requests in `log`: request and answer frames, 10 bits
// per byte. A read answer is address, function, byte count, data and CRC.
double wire_seconds(const std::vector<sim::Request> &log) {
    double bytes = 0;
    for (const auto &r : log) bytes += double(r.frame.size()) + 5 + 2 * r.count;
    return bytes * 10 / baud;
}

// Runs the event loop until `channel` has been shown `passes` times and
// returns the time of each showing, in seconds from the call.
std::vector<double> poll_passes(Tab5 &tab, int passes) {
    std::vector<double> at;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    const auto c = QObject::connect(&tab, &Tab5::values_shown, &loop, [&](int channel) {
        if (channel != 4) return;
        at.push_back(double(clock.nsecsElapsed()) / 1e9);
        if (int(at.size()) >= passes) loop.quit();
    });
    tab.startread();
    loop.exec();
    QObject::disconnect(c);
    tab.stopread();
    while (tab.poller().flag_read.load() != 0) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return at;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    config::number_channel = 4;
    config::tab_num = 4;
    Tab5 tab;
    tab.change_tab_measure();
    // Shown, so that the stall below includes repainting the changed cells.
    tab.show();

    // Throttled: the pass time between consecutive passes of the worker.
    s.set_baud(baud);
    s.clear_log();
    const int passes = 8;
    const std::vector<double> at = poll_passes(tab, passes + 1);
    auto log = s.log();
    log.resize(std::min<size_t>(log.size(), reads_per_pass));
    const double pass = (at.back() - at.front()) / passes;
    const double limit = wire_seconds(log);
    const double ratio = pass / limit;
    std::printf(
        "pass of %d reads at %d baud: %.4f s, wire time %.4f s, ratio %.3f (target <= 1.05) %s\n",
        int(log.size()), baud, pass, limit, ratio, ratio <= 1.05 ? "ok" : "MISSED");

    // Unthrottled: passes per second while a 5 ms timer measures its own lateness.
    s.set_baud(0);
    QElapsedTimer since;
    double worst_ms = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (since.isValid()) worst_ms = std::max(worst_ms, double(since.nsecsElapsed()) / 1e6 - 5);
        since.start();
    });
    tick.start(5);
    const int fast_passes = 400;
    const std::vector<double> fast = poll_passes(tab, fast_passes + 1);
    tick.stop();
    const double rate = fast_passes / (fast.back() - fast.front());
    std::printf("unthrottled: %.1f passes/s, longest event-loop stall %.2f ms (target <= 20) %s\n",
                rate, worst_ms, worst_ms <= 20 ? "ok" : "MISSED");

    config::c_program.close_connection();
    s.stop();
    return 0;
}

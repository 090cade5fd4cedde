// The processor time the program takes while the measurements poll keeps
// "Период опроса" 200 ms, as a share of one core, beside the same poll with
// no pause in the same run. The simulator runs as a process of its own
// (flowsim), so its work is not counted as the program's.
// Run from the build directory, where ./c_files/main.so is found.
//   bench_idle [--runs N] [--short]
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench_common.h"
#include "bench_gui.h"
#include "line/config.h"
#include "tabs/measure/measure.h"

namespace {

// The link's speed; the simulator answers at once, as a fast instrument or a
// network gateway does.
constexpr int baud = 115200;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The simulator's port, once the process says it.
std::string start_simulator(QProcess &sim, const QString &link_dir) {
    sim.setProgram(QStringLiteral(FLOWSIM_PROGRAM));
    sim.setArguments({QStringLiteral("--link-dir"), link_dir});
    sim.start();
    if (!sim.waitForStarted(5000)) return {};
    while (sim.waitForReadyRead(5000) || sim.canReadLine()) {
        while (sim.canReadLine()) {
            const QByteArray line = sim.readLine().trimmed();
            if (line.startsWith("port: ")) return line.mid(6).toStdString();
        }
    }
    return {};
}

// The event loop for `ms`, with no timer of the measurement's own ticking in
// it (a waiting loop that looks every millisecond costs more than the poll).
void idle_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Share {
    double cpu = 0;     // of one core
    double passes = 0;  // shown per second
};

// Polls with `period_ms` for `seconds` after a second of settling.
Share poll(Tab5 &tab, QSpinBox &period, int period_ms, double seconds) {
    period.setValue(period_ms);
    int shown = 0;
    const auto c = QObject::connect(&tab, &Tab5::values_shown, &tab, [&](int channel) {
        if (channel == 4) ++shown;
    });
    tab.startread();
    idle_for(1000);
    shown = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpu = process_cpu_seconds();
    idle_for(int(seconds * 1000));
    Share s;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    s.cpu = (process_cpu_seconds() - cpu) / elapsed;
    s.passes = shown / elapsed;
    QObject::disconnect(c);
    tab.stopread();
    bench::expect(bench::wait_until([&] { return tab.poller().flag_read.load() == 0; }, 10000),
                  "the poller did not end");
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 3);
    const double seconds = short_mode ? 2 : 20;
    bench::watchdog(short_mode ? 60 : 600);
    bench::Application app(argc, argv);
    bench::answer_boxes();
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s\n", why.c_str());
        return 1;
    }
    QTemporaryDir scratch;
    QProcess sim;
    const std::string port = start_simulator(sim, scratch.path());
    if (port.empty()) {
        std::fprintf(stderr, "FAILED: the simulator did not start\n");
        return 1;
    }
    if (config::c_program.build_server(1, port.c_str(), baud, 'N', 1, 0, 0, 20000) != 0) {
        std::fprintf(stderr, "FAILED: the link did not open on %s\n", port.c_str());
        return 1;
    }
    config::return_code = 0;  // the tab polls only an open link
    config::number_channel = 4;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    MainWindow window;
    window.show();
    window.notebook->setCurrentIndex(4);  // "Измерения"
    Tab5 &tab = *window.measure_tab;
    auto *period = tab.findChild<QSpinBox *>();
    if (!period) {
        std::fprintf(stderr, "FAILED: no poll period on the measurements tab\n");
        return 1;
    }
    bench::wait_until([] { return false; }, 300);

    std::vector<double> idle, idle_rate, busy, busy_rate;
    for (int run = 0; run < runs && bench::failures() == 0; ++run) {
        const Share slow = poll(tab, *period, 200, seconds);
        const Share fast = poll(tab, *period, 0, seconds);
        idle.push_back(slow.cpu * 100);
        idle_rate.push_back(slow.passes);
        busy.push_back(fast.cpu * 100);
        busy_rate.push_back(fast.passes);
        // A 200 ms period shows about five passes a second; none means the
        // poll never ran, more than the period allows that it was ignored.
        bench::expect(slow.passes > 2 && slow.passes < 5.5, "%.2f passes/s at 200 ms", slow.passes);
        bench::expect(fast.passes > slow.passes, "no pause: %.2f passes/s", fast.passes);
        bench::expect(bench::plausible(slow.cpu) && bench::plausible(fast.cpu),
                      "processor shares %.4f and %.4f", slow.cpu, fast.cpu);
    }
    config::c_program.close_connection();
    sim.terminate();
    sim.waitForFinished(5000);
    if (bench::failures() > 0) return 1;

    const bench::Spread share = bench::spread(idle);
    std::printf("period 200 ms, an instrument that answers at once: passes/s %s\n",
                bench::describe(bench::spread(idle_rate), "%.2f").c_str());
    std::printf("period 200 ms: processor, %% of a core %s (target < 2) %s\n",
                bench::describe(share, "%.2f").c_str(), share.max < 2 ? "ok" : "MISSED");
    std::printf("no pause: passes/s %s, processor %% of a core %s\n",
                bench::describe(bench::spread(busy_rate), "%.1f").c_str(),
                bench::describe(bench::spread(busy), "%.1f").c_str());
    return bench::exit_code(share.max < 2, short_mode);
}

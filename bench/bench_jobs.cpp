// Settings jobs against the simulator:
//  1. the longest stall of the GUI event loop while a 13-field write runs
//     against a silent instrument, and against a slow one that answers;
//  2. a 13-field write at 19200 baud against the wire time of its frames;
//  3. the longest wait of a GUI-started read behind the measurements poller
//     on a partly silent instrument, against one transaction's limit
//     (response timeout x attempts).
// Run from the build directory, where ./c_files/main.so is found.
//   bench_jobs [--runs N] [fairness samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_gui.h"
#include "engine/form.h"
#include "engine/job_runner.h"
#include "engine/registers.h"
#include "line/access.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/measure/measure.h"

namespace {

constexpr int baud = 19200;

// Thirteen writable holding registers of channel 1: nine two-register
// numbers and four single registers, as a pipe-and-sensor write has them.
constexpr FieldDef kFields[] = {
    {"f1", {449265, 96, Read::entry, Write::entry, format_float4}},
    {"f2", {449267, 96, Read::entry, Write::entry, format_float4}},
    {"f3", {449269, 96, Read::entry, Write::entry, format_float4}},
    {"f4", {449271, 96, Read::entry, Write::entry, format_float4}},
    {"f5", {449273, 96, Read::entry, Write::entry, format_float4}},
    {"f6", {449275, 96, Read::entry, Write::entry, format_float4}},
    {"f7", {449277, 96, Read::entry, Write::entry, format_float4}},
    {"f8", {449279, 96, Read::entry, Write::entry, format_float4}},
    {"f9", {449281, 96, Read::entry, Write::entry, format_float4}},
    {"f10", {400099, 32, Read::discrete, Write::discrete}},
    {"f11", {400100, 32, Read::discrete, Write::discrete}},
    {"f12", {400101, 32, Read::discrete, Write::discrete}},
    {"f13", {400103, 32, Read::discrete, Write::discrete}},
};
const std::vector<int> kOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Presses "write" on a form of the thirteen fields and runs the event loop
// until the job has ended; the seconds it took.
double write_all(Form &form) {
    QElapsedTimer took;
    took.start();
    QEventLoop loop;
    bool ended = false;
    if (!form.write(kOrder, 1, [&] {
            ended = true;
            loop.quit();
        }))
        return -1;
    if (!ended) loop.exec();
    return double(took.nsecsElapsed()) / 1e9;
}

// Request and answer frames of a write and the silence before each answer:
// a function-6 or -16 answer is eight bytes.
double wire_seconds(const std::vector<sim::Request> &log) {
    double bytes = 0;
    for (const auto &r : log) bytes += double(r.frame.size()) + 8;
    return bench::wire_seconds(bytes, int(log.size()), baud);
}

void connect_link(sim::Simulator &s, int timeout_us, int attempts) {
    config::c_program.close_connection();
    if (config::c_program.build_server(1, s.port().c_str(), baud, 'N', timeout_us / 1000000,
                                       timeout_us % 1000000, 0, 20000) != 0) {
        std::fprintf(stderr, "the link did not open on %s\n", s.port().c_str());
        std::exit(1);
    }
    config::number_of_retries = attempts;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = bench::take_runs(argc, argv, 5);
    QApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s\n", why.c_str());
        return 1;
    }
    bench::answer_boxes();
    sim::Options options;
    options.ticking = false;
    sim::Simulator s(options);
    if (!s.start()) return 1;
    bool all_met = true;

    JobRunner runner;
    std::vector<QString> initial(std::size(kFields), QStringLiteral("1.5"));
    for (int i = 9; i < 13; ++i) initial[size_t(i)] = QStringLiteral("3");
    Form form(kFields, initial, runner);

    // 1. Stalls: silent (the write fails after all attempts and shows its
    // box), then slow but answering (all thirteen writes go out).
    {
        connect_link(s, 500000, 3);
        s.inject(sim::Fault::Silence, -1);
        bench::StallMeter meter;
        const double took = write_all(form);
        s.clear_faults();
        const bool ok = meter.worst_ms() <= 20 && bench::boxes_shown() == 1;
        all_met = all_met && ok;
        std::printf(
            "13-field write, silent instrument (0.5 s x 3 attempts): job %.2f s, %d box, "
            "longest event-loop stall %.2f ms (target <= 20) %s\n",
            took, bench::boxes_shown(), meter.worst_ms(), ok ? "ok" : "MISSED");
    }
    {
        s.set_delay_ms(100);
        s.clear_log();
        bench::StallMeter meter;
        const double took = write_all(form);
        s.set_delay_ms(0);
        const bool ok = meter.worst_ms() <= 20 && s.log().size() == 13;
        all_met = all_met && ok;
        std::printf(
            "13-field write, instrument answering after 100 ms: job %.2f s, %d writes, "
            "longest event-loop stall %.2f ms (target <= 20) %s\n",
            took, int(s.log().size()), meter.worst_ms(), ok ? "ok" : "MISSED");
    }

    // 2. The same write at 19200 baud against the wire time of its frames.
    {
        s.set_baud(baud);
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            s.clear_log();
            const double took = write_all(form);
            ratios.push_back(took / wire_seconds(s.log()));
        }
        s.set_baud(0);
        const bench::Spread ratio = bench::spread(ratios);
        const bool ok = ratio.median <= 1.05;
        all_met = all_met && ok;
        std::printf(
            "13-field write at %d baud against wire time plus silences: ratio %s (target median "
            "<= 1.05) %s\n",
            baud, bench::describe(ratio).c_str(), ok ? "ok" : "MISSED");
    }

    // 3. Fairness: the poller reads four channels of which one never
    // answers, so it holds the line for a whole timeout again and again.
    {
        const int timeout_us = 200000, attempts = 2;
        connect_link(s, timeout_us, attempts);
        s.inject_at(349577, sim::Fault::Silence, -1);  // channel 1 flow rate
        config::number_channel = 4;
        config::tab_num = 4;
        Tab5 measure;
        measure.change_tab_measure();
        measure.startread();

        // From the press to the read's answer: the wait for the line plus
        // the read's own few milliseconds.
        std::vector<double> waits;
        QElapsedTimer asked;
        for (int i = 0; i < samples; ++i) {
            // Ask at different points of the poller's cycle.
            QEventLoop pause;
            QTimer::singleShot(37 + 61 * (i % 7), &pause, &QEventLoop::quit);
            pause.exec();
            QEventLoop loop;
            asked.start();
            double answered = 0;  // written on the worker, read after `done`
            runner.submit(
                [&](const JobRunner::Context &) {
                    read_discrete(400099);
                    answered = double(asked.nsecsElapsed()) / 1e9;
                },
                [&] { loop.quit(); });
            loop.exec();
            waits.push_back(answered);
        }
        measure.stopread();
        while (measure.poller().flag_read.load() != 0) QCoreApplication::processEvents();
        s.clear_faults();
        const bench::Spread wait = bench::spread(waits);
        const double limit = timeout_us / 1e6 * attempts;
        const bool ok = wait.max <= limit;
        all_met = all_met && ok;
        std::printf(
            "GUI read behind the poller on a partly silent instrument (%.1f s x %d attempts = "
            "%.1f s a transaction): wait s %s, max/transaction %.2f (target <= 1) %s\n",
            timeout_us / 1e6, attempts, limit, bench::describe(wait).c_str(), wait.max / limit,
            ok ? "ok" : "MISSED");
    }

    config::c_program.close_connection();
    s.stop();
    return all_met ? 0 : 2;
}

// Settings jobs against the simulator:
//  1. the longest stall of the GUI event loop while a 13-field write runs
//     against a silent instrument, and against a slow one that answers;
//  2. a 13-field write at 19200 baud against the wire time of its frames;
//  3. the longest wait of a GUI-started read behind the measurements poller
//     on a partly silent instrument, against one transaction's limit
//     (response timeout x attempts).
// Run from the build directory, where ./c_files/main.so is found.
//   bench_jobs [--runs N] [--short] [fairness samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
// until the job has ended; the seconds it took, or none when the form
// refused to start or the job did not end.
std::optional<double> write_all(Form &form) {
    QElapsedTimer took;
    took.start();
    QEventLoop loop;
    bool ended = false;
    if (!bench::expect(form.write(kOrder, 1,
                                  [&] {
                                      ended = true;
                                      loop.quit();
                                  }),
                       "the form refused the write"))
        return std::nullopt;
    if (!ended && !bench::exec_within(loop, 60000, "the write")) return std::nullopt;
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
    config::return_code = 0;  // forms and polls use only an open link
    config::number_of_retries = attempts;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 5);
    bench::watchdog(short_mode ? 60 : 1800);
    bench::Application app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : short_mode ? 7 : 20;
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
    // As the engineer typed them: a form sends only what was read or chosen.
    for (int id = 0; id < int(std::size(kFields)); ++id) form.value(id).choose(initial[size_t(id)]);

    // 1. Stalls: silent (the write fails after all attempts and shows its
    // box), then slow but answering (all thirteen writes go out).
    {
        connect_link(s, 500000, 3);
        s.inject(sim::Fault::Silence, -1);
        bench::StallMeter meter;
        const double took = write_all(form).value_or(0);
        s.clear_faults();
        bench::check_stall(meter, "silent write");
        // Three attempts of 0.5 s at least, and the box of a write the
        // instrument did not take.
        bench::expect(took >= 1.5, "a silent write ended after %.3f s", took);
        bench::expect(
            bench::boxes_shown() == 1 && bench::last_box().title == QStringLiteral("Ошибка записи"),
            "a silent write showed %d boxes, the last \"%s\"", bench::boxes_shown(),
            qPrintable(bench::last_box().title));
        std::printf("13-field write, silent instrument (0.5 s x 3 attempts): job %.2f s, %d box\n",
                    took, bench::boxes_shown());
        bench::Stalls stalls;
        stalls.add(meter);
        stalls.print("13-field write, silent instrument");
    }
    {
        s.set_delay_ms(100);
        s.clear_log();
        bench::StallMeter meter;
        const int boxes = bench::boxes_shown();
        const double took = write_all(form).value_or(0);
        s.set_delay_ms(0);
        bench::check_stall(meter, "slow write");
        // After the silent write the line re-synchronises first: one probe.
        const auto log = s.log();
        const auto writes = std::count_if(log.begin(), log.end(), [](const sim::Request &r) {
            return r.function == 6 || r.function == 16;
        });
        bench::expect(writes == 13 && took >= 1.3,
                      "a slow write made %d writes in %.3f s, not 13 in 1.3 s or more", int(writes),
                      took);
        bench::expect(bench::boxes_shown() == boxes, "a slow write showed the box \"%s\"",
                      qPrintable(bench::last_box().text));
        std::printf("13-field write, instrument answering after 100 ms: job %.2f s, %d writes\n",
                    took, int(writes));
        bench::Stalls stalls;
        stalls.add(meter);
        stalls.print("13-field write, instrument answering after 100 ms");
    }

    // 2. The same write at 19200 baud against the wire time of its frames.
    {
        s.set_baud(baud);
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            s.clear_log();
            const std::optional<double> took = write_all(form);
            if (!took) break;
            bench::expect(s.log().size() == 13, "%d writes at %d baud", int(s.log().size()), baud);
            ratios.push_back(*took / wire_seconds(s.log()));
            bench::expect(bench::plausible_wire_ratio(ratios.back()), "write ratio %.3f",
                          ratios.back());
        }
        s.set_baud(0);
        const bench::Spread ratio = bench::spread(ratios);
        bench::expect(ratio.samples > 0, "no write measured at %d baud", baud);
        const bool ok = ratio.median <= 1.05;
        all_met = all_met && ok;
        std::printf(
            "13-field write at %d baud against wire time plus silences: ratio %s (target median "
            "<= 1.05) %s\n",
            baud, bench::describe(ratio).c_str(), ok ? "ok" : "MISSED");
    }

    // 3. Fairness: the poller reads four channels of which one never
    // answers, so it holds the line for a whole transaction, fails and ends;
    // it is started anew for every sample, as an engineer's read meets it
    // whenever the poll is running.
    {
        const int timeout_us = 200000, attempts = 2;
        connect_link(s, timeout_us, attempts);
        s.inject_at(349577, sim::Fault::Silence, -1);  // channel 1 flow rate
        config::number_channel = 4;
        config::tab_num = 4;
        Tab5 measure;
        measure.change_tab_measure();

        // From the press to the read's answer: the wait for the line plus
        // the read's own few milliseconds.
        std::vector<double> waits;
        QElapsedTimer asked;
        for (int i = 0; i < samples; ++i) {
            // The last sample's poller has ended by its failed read.
            bench::wait_until([&] { return measure.poller().flag_read.load() == 0; }, 10000);
            measure.startread();
            // Ask at different points of the poller's transaction.
            QEventLoop pause;
            QTimer::singleShot(37 + 53 * (i % 7), &pause, &QEventLoop::quit);
            pause.exec();
            if (!bench::expect(measure.poller().flag_read.load() != 0,
                               "sample %d: no poller running when the read was asked", i + 1))
                break;
            QEventLoop loop;
            asked.start();
            double answered = 0;  // written on the worker, read after `done`
            runner.submit(
                [&](const JobRunner::Context &) {
                    read_discrete(400099);
                    answered = double(asked.nsecsElapsed()) / 1e9;
                },
                [&] { loop.quit(); });
            if (!bench::exec_within(loop, 30000, "a read behind the poller")) break;
            bench::expect(answered > 0, "sample %d: no wait measured", i + 1);
            waits.push_back(answered);
        }
        measure.stopread();
        bench::wait_until([&] { return measure.poller().flag_read.load() == 0; }, 10000);
        s.clear_faults();
        const bench::Spread wait = bench::spread(waits);
        bench::expect(wait.samples == samples, "%d of %d fairness samples", wait.samples, samples);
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
    return bench::exit_code(all_met, short_mode);
}

// Round trips of read_reg_entry against the simulator on a pty: how many per
// second the library manages on a free line, and at 19200 bit/s how close it
// comes to the time the frames and the silences between them take on the
// wire.
//   bench_link [--runs N] [--short] [round trips unthrottled]
//              [round trips at 19200 bit/s]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_common.h"
#include "main.h"
#include "simulator.h"

namespace {

// Request 8 bytes, reply 9 bytes.
constexpr double kBytesPerTransaction = 8 + 9;
constexpr int kLineBaud = 19200;

struct Run {
    double seconds;
    int failures;
};

Run round_trips(int n) {
    uint16_t buf[2];
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        if (read_reg_entry(buf, 49816) != 0) ++failures;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), failures};
}

}  // namespace

int main(int argc, char **argv) {
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 5);
    bench::watchdog(short_mode ? 60 : 1800);
    const int fast = argc > 1 ? std::atoi(argv[1]) : short_mode ? 500 : 5000;
    const int slow = argc > 2 ? std::atoi(argv[2]) : short_mode ? 50 : 300;

    sim::Options options;
    options.ticking = false;
    sim::Simulator sim(options);
    if (!sim.start()) {
        std::perror("simulator");
        return 1;
    }
    if (build_server(1, sim.port().c_str(), kLineBaud, 'N', 0, 500000, 0, 20000) != 0) {
        std::fprintf(stderr, "cannot open %s\n", sim.port().c_str());
        return 1;
    }

    int failures = 0;
    std::vector<double> rates, ratios;
    for (int r = 0; r < runs; ++r) {
        sim.set_baud(0);
        const Run free_line = round_trips(fast);
        rates.push_back(fast / free_line.seconds);
        sim.set_baud(kLineBaud);
        const Run line = round_trips(slow);
        ratios.push_back(line.seconds /
                         bench::wire_seconds(slow * kBytesPerTransaction, slow, kLineBaud));
        failures += free_line.failures + line.failures;
        bench::expect(bench::plausible(rates.back()) && bench::plausible_wire_ratio(ratios.back()),
                      "run %d: %.0f transactions/s, ratio %.3f", r + 1, rates.back(),
                      ratios.back());
    }
    const bench::Spread ratio = bench::spread(ratios);
    std::printf("unthrottled, %d round trips a run: transactions/s %s\n", fast,
                bench::describe(bench::spread(rates), "%.0f").c_str());
    std::printf(
        "%d bit/s, %d round trips a run, against wire time plus 3.5-character silences: "
        "ratio %s (target median <= 1.05) %s\n",
        kLineBaud, slow, bench::describe(ratio).c_str(), ratio.median <= 1.05 ? "ok" : "MISSED");
    std::printf("failed round trips: %d\n", failures);

    bench::expect(failures == 0, "%d round trips failed", failures);
    close_connection();
    sim.stop();
    return bench::exit_code(ratio.median <= 1.05, short_mode);
}

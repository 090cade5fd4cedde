// Cost of one traffic log entry on the worker: the recorder around a
// library call and the append into the ring, alone and with three threads
// appending at once, the ring full.
//   bench_traffic [--runs N] [--short]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "line/traffic_log.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Nanoseconds per entry over `count` entries of one thread, and the entry
// that 999 in 1000 stay under (the very worst is the scheduler's on a busy
// machine, not the log's).
struct Cost {
    double mean_ns = 0;
    double p999_ns = 0;
};

Cost record(int count) {
    const std::array<uint16_t, 2> words{0x4148, 0x0000};
    std::vector<double> each(static_cast<size_t>(count));
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        const auto t0 = clock_type::now();
        traffic::Recorder r(traffic::Op::read_reg_entry_input, 349577, 1);
        r.done(0, words);
        each[size_t(i)] = double((clock_type::now() - t0).count());
    }
    const double total = double((clock_type::now() - start).count());
    std::nth_element(each.begin(), each.begin() + ptrdiff_t(count * 0.999), each.end());
    return {total / count, each[size_t(count * 0.999)]};
}

}  // namespace

int main(int argc, char **argv) {
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 5);
    bench::watchdog(short_mode ? 60 : 1800);
    const int per_run = short_mode ? 30000 : 300000;
    // Fill the ring once so that no run pays for its blocks.
    record(int(traffic::log().capacity()));

    std::vector<double> alone, worst_alone, contended;
    for (int r = 0; r < runs; ++r) {
        const Cost c = record(per_run);
        alone.push_back(c.mean_ns);
        worst_alone.push_back(c.p999_ns);

        std::vector<Cost> costs(3);
        std::vector<std::thread> threads;
        for (auto &cost : costs) threads.emplace_back([&cost, per_run] { cost = record(per_run); });
        for (auto &t : threads) t.join();
        double mean = 0;
        for (const Cost &cost : costs) mean += cost.mean_ns / 3;
        contended.push_back(mean);
        bench::expect(
            bench::plausible(c.mean_ns) && bench::plausible(c.p999_ns) && bench::plausible(mean),
            "run %d: %.0f ns, %.0f ns at 99.9%%, %.0f ns contended", r + 1, c.mean_ns, c.p999_ns,
            mean);
    }
    const auto a = bench::spread(alone);
    const auto w = bench::spread(worst_alone);
    const auto c = bench::spread(contended);
    std::printf("traffic log entry, one thread:    %.0f ns median (%.0f-%.0f), %d runs of %d\n",
                a.median, a.min, a.max, runs, per_run);
    std::printf("99.9%% of entries, one thread, within: %.0f ns (median of the runs)\n", w.median);
    std::printf("traffic log entry, three threads: %.0f ns median (%.0f-%.0f)\n", c.median, c.min,
                c.max);
    std::printf("budget per entry: 2000 ns, one thread %s\n", a.median <= 2000 ? "ok" : "MISSED");
    return bench::exit_code(a.median <= 2000, short_mode);
}

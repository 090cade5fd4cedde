// A full search of one speed (addresses 1-247) at 19200 bit/s against the
// simulator listening at one address and answering in line time, against
// what the line carries: for every silent address the probe's request, the
// silence an answer would follow and the search's own response wait; for
// the one found, the probe's request and answer and its identification's
// frames, each with the silence before its answer.
// Run from the build directory, where ./c_files/main.so is found.
//   bench_search [--runs N] [--short] [wait seconds, default 0.05]
// The short mode searches addresses 1-24 with the instrument at 17.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.h"
#include "line/config.h"
#include "simulator.h"
#include "tabs/connection/device_search.h"

namespace {

constexpr int kBaud = 19200;
// Probe: read one holding register, 8 bytes out, 7 back. Identification:
// 4 bytes out, 24 back.
constexpr double kRequestBytes = 8, kProbeBytes = 8 + 7, kIdentificationBytes = 4 + 24;

}  // namespace

int main(int argc, char **argv) {
    const bool short_mode = bench::take_short(argc, argv);
    const int runs = bench::take_runs(argc, argv, short_mode ? 1 : 3);
    bench::watchdog(short_mode ? 60 : 1800);
    const double wait = argc > 1 ? std::atof(argv[1]) : 0.05;
    const int instrument = short_mode ? 17 : 123;
    const int addresses = short_mode ? 24 : 247;
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s\n", why.c_str());
        return 1;
    }
    sim::Options options;
    options.ticking = false;
    options.keep_log = false;
    options.address = instrument;
    options.line_speed = kBaud;
    sim::Simulator sim(options);
    if (!sim.start()) {
        std::perror("simulator");
        return 1;
    }
    sim.set_baud(kBaud);

    SearchRequest request;
    request.port = QByteArray::fromStdString(sim.port());
    request.bauds = {kBaud};
    request.first = 1;
    request.last = addresses;
    request.wait = wait;
    request.byte = {0, 20000};

    const double limit = (addresses - 1) * (bench::wire_seconds(kRequestBytes, 1, kBaud) + wait) +
                         bench::wire_seconds(kProbeBytes + kIdentificationBytes, 2, kBaud);
    int failures = 0;
    std::vector<double> seconds, ratios;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const SearchResult result = search_devices(request, {});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!result.failure.isEmpty() || result.found.size() != 1 ||
            result.found[0].address != instrument || result.found[0].baud != kBaud) {
            std::fprintf(stderr, "run %d: found %zu instruments%s%s\n", r + 1, result.found.size(),
                         result.failure.isEmpty() ? "" : ", ",
                         qPrintable(result.failure.trimmed()));
            ++failures;
            continue;
        }
        seconds.push_back(took.count());
        ratios.push_back(took.count() / limit);
        bench::expect(bench::plausible_wire_ratio(ratios.back()), "run %d: ratio %.3f", r + 1,
                      ratios.back());
    }
    std::printf("full search of addresses 1-%d at %d bit/s, wait %.3f s: seconds %s\n", addresses,
                kBaud, wait, bench::describe(bench::spread(seconds)).c_str());
    std::printf("failed runs: %d\n", failures);
    bench::expect(failures == 0, "%d of %d searches failed", failures, runs);
    const bench::Spread ratio = bench::spread(ratios);
    if (failures == 0)
        std::printf("against the limit %.3f s: ratio %s (target max <= 1.05) %s\n", limit,
                    bench::describe(ratio).c_str(), ratio.max <= 1.05 ? "ok" : "MISSED");
    sim.stop();
    return bench::exit_code(ratio.max <= 1.05, short_mode);
}

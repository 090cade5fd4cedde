// A full search of one speed (addresses 1-247) at 19200 bit/s against the
// simulator listening at one address and answering in line time, against
// its limit: for every address the probe's request and the expected
// answer on the wire, the silence before an answer and the search's own
// response wait; for the one found, its identification's frames.
// Run from the build directory, where ./c_files/main.so is found.
//   bench_search [--runs N] [wait seconds, default 0.05]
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
constexpr int kAddress = 123;
constexpr int kAddresses = 247;
// Probe: read one holding register, 8 bytes out, 7 back. Identification:
// 4 bytes out, 24 back.
constexpr double kProbeBytes = 8 + 7, kIdentificationBytes = 4 + 24;

}  // namespace

int main(int argc, char **argv) {
    const int runs = bench::take_runs(argc, argv, 3);
    const double wait = argc > 1 ? std::atof(argv[1]) : 0.05;
    std::string why;
    if (!config::load_library(config::so_file, why)) {
        std::fprintf(stderr, "library: %s\n", why.c_str());
        return 1;
    }
    sim::Options options;
    options.ticking = false;
    options.keep_log = false;
    options.address = kAddress;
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
    request.last = kAddresses;
    request.wait = wait;
    request.byte = {0, 20000};

    const double limit = kAddresses * (bench::wire_seconds(kProbeBytes, 1, kBaud) + wait) +
                         bench::wire_seconds(kIdentificationBytes, 1, kBaud);
    int failures = 0;
    std::vector<double> seconds, ratios;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const SearchResult result = search_devices(request, {});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!result.failure.isEmpty() || result.found.size() != 1 ||
            result.found[0].address != kAddress || result.found[0].baud != kBaud) {
            std::fprintf(stderr, "run %d: found %zu instruments%s%s\n", r + 1, result.found.size(),
                         result.failure.isEmpty() ? "" : ", ",
                         qPrintable(result.failure.trimmed()));
            ++failures;
            continue;
        }
        seconds.push_back(took.count());
        ratios.push_back(took.count() / limit);
    }
    std::printf("full search of addresses 1-%d at %d bit/s, wait %.3f s: seconds %s\n", kAddresses,
                kBaud, wait, bench::describe(bench::spread(seconds)).c_str());
    std::printf("failed runs: %d\n", failures);
    if (failures == 0) {
        const bench::Spread ratio = bench::spread(ratios);
        std::printf("against the limit %.3f s: ratio %s (target max <= 1.05) %s\n", limit,
                    bench::describe(ratio).c_str(), ratio.max <= 1.05 ? "ok" : "MISSED");
    }
    sim.stop();
    return failures == 0 ? 0 : 1;
}

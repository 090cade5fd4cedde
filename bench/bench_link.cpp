// Round trips of read_reg_entry against the simulator on a pty: how many per
// second the library manages on a free line, and at 19200 bit/s how close it
// comes to the time the frames themselves take on the wire.
//   bench_link [round trips unthrottled] [round trips at 19200 bit/s]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "main.h"
#include "simulator.h"

namespace {

// Request 8 bytes, reply 9 bytes, 10 bits a byte.
constexpr double kBitsPerTransaction = (8 + 9) * 10.0;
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
    const int fast = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int slow = argc > 2 ? std::atoi(argv[2]) : 500;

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

    const Run free_line = round_trips(fast);
    std::printf("unthrottled: %d round trips in %.3f s, %.0f transactions/s, %d failed\n", fast,
                free_line.seconds, fast / free_line.seconds, free_line.failures);

    sim.set_baud(kLineBaud);
    const Run line = round_trips(slow);
    const double wire = slow * kBitsPerTransaction / kLineBaud;
    std::printf(
        "%d bit/s: %d round trips in %.3f s, wire time %.3f s, ratio %.3f (target <= 1.05), "
        "%.3f ms beyond the wire per round trip, %d failed\n",
        kLineBaud, slow, line.seconds, wire, line.seconds / wire,
        (line.seconds - wire) * 1000.0 / slow, line.failures);

    close_connection();
    sim.stop();
    return free_line.failures + line.failures == 0 ? 0 : 1;
}

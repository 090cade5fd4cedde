// What failures cost on a silent instrument, in response waits: a call of
// three attempts, alternating between two registers as a poll does, through
// our library and through plain libmodbus; and the search's probe of a new
// address each time, one attempt each. After the silence the instrument
// answers again, and each master must get its answer: a master with any
// failure there (or an answer from the silent instrument) prints no ratio.
//   bench_failure [--short] [--runs N]
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "bench_common.h"
#include "main.h"
#include "simulator.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kBaud = 19200;
constexpr uint32_t kByteUs = 20000;

double seconds_of(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One call of kAttempts attempts, as the register access layer makes it:
// whether any attempt was answered.
using Attempt = std::function<bool(int reg)>;
bool call(const Attempt &attempt, int reg) {
    for (int i = 0; i < kAttempts; ++i)
        if (attempt(reg)) return true;
    return false;
}

struct Master {
    const char *name;
    std::function<bool()> open;
    Attempt attempt;
    std::function<void()> close;
};

// Response waits per call on the silent instrument, then one call once it
// answers again. Failures: calls answered while silent, calls unanswered after.
void measure(sim::Simulator &sim, const Master &m, int calls, double wait_s,
             std::vector<double> &waits, int &failures) {
    if (!m.open()) {
        std::fprintf(stderr, "%s: cannot open %s\n", m.name, sim.port().c_str());
        ++failures;
        return;
    }
    sim.inject(sim::Fault::Silence, -1);
    for (int c = 0; c < calls; ++c) {
        bool answered = false;
        const double took = seconds_of([&] { answered = call(m.attempt, c % 2); });
        if (answered) ++failures;
        waits.push_back(took / wait_s);
    }
    sim.clear_faults();
    if (!call(m.attempt, 0)) {
        std::fprintf(stderr, "%s: no answer once the instrument answers again\n", m.name);
        ++failures;
    }
    m.close();
}

}  // namespace

int main(int argc, char **argv) {
    const bool quick = argc > 1 && std::strcmp(argv[argc - 1], "--short") == 0;
    if (quick) --argc;
    const int runs = bench::take_runs(argc, argv, quick ? 1 : 5);
    const double wait_s = quick ? 0.05 : 0.2;
    const int calls = quick ? 4 : 10;
    const int addresses = quick ? 6 : 30;
    const uint32_t wait_us = uint32_t(wait_s * 1e6);

    sim::Options options;
    options.ticking = false;
    sim::Simulator sim(options);
    if (!sim.start()) {
        std::perror("simulator");
        return 1;
    }
    const std::string port = sim.port();

    const Master ours{
        "ours",
        [&] { return build_server(1, port.c_str(), kBaud, 'N', 0, wait_us, 0, kByteUs) == 0; },
        [](int reg) {
            uint16_t buf[1];
            return read_discrete_output_type(buf, reg) == 0;
        },
        [] { close_connection(); }};
    modbus_t *ctx = nullptr;
    const Master plain{"plain libmodbus",
                       [&] {
                           ctx = modbus_new_rtu(port.c_str(), kBaud, 'N', 8, 1);
                           if (ctx == nullptr) return false;
                           modbus_set_slave(ctx, 1);
                           modbus_set_response_timeout(ctx, 0, wait_us);
                           modbus_set_byte_timeout(ctx, 0, kByteUs);
                           return modbus_connect(ctx) == 0;
                       },
                       [&](int reg) {
                           uint16_t buf[1];
                           return modbus_read_registers(ctx, reg, 1, buf) == 1;
                       },
                       [&] {
                           modbus_close(ctx);
                           modbus_free(ctx);
                           ctx = nullptr;
                       }};

    int failures = 0;
    std::vector<double> ours_waits, plain_waits, probe_waits;
    for (int r = 0; r < runs; ++r) {
        measure(sim, ours, calls, wait_s, ours_waits, failures);
        measure(sim, plain, calls, wait_s, plain_waits, failures);
        // The search: a new address each time, the instrument at none of
        // them; the probe's read alone is timed, not the port's reopening.
        for (int a = 2; a < 2 + addresses; ++a) {
            if (build_server(a, port.c_str(), kBaud, 'N', 0, wait_us, 0, kByteUs) != 0) {
                ++failures;
                continue;
            }
            bool answered = false;
            probe_waits.push_back(seconds_of([&] { answered = ours.attempt(0); }) / wait_s);
            if (answered) ++failures;
        }
        close_connection();
    }
    sim.stop();

    std::printf("silent instrument, response wait %.2f s, calls of %d attempts, %d a run\n", wait_s,
                kAttempts, calls);
    if (failures != 0) {
        std::printf(
            "failures: %d (an answer from a silent instrument, or none after it): no ratio\n",
            failures);
        return 1;
    }
    const bench::Spread o = bench::spread(ours_waits), p = bench::spread(plain_waits),
                        s = bench::spread(probe_waits);
    std::printf("response waits a call: ours %s (goal max <= %d) %s\n", bench::describe(o).c_str(),
                kAttempts + 1, o.max <= kAttempts + 1 ? "ok" : "MISSED");
    std::printf("response waits a call: plain libmodbus %s\n", bench::describe(p).c_str());
    std::printf("ours against plain libmodbus, medians: ratio %.3f\n", o.median / p.median);
    std::printf(
        "search, one attempt at each of %d silent addresses: response waits each %s "
        "(goal median <= 1.05) %s\n",
        addresses, bench::describe(s).c_str(), s.median <= 1.05 ? "ok" : "MISSED");
    // Beyond these a failure costs a second wait somewhere: a machine under
    // load does not explain that.
    return o.max <= kAttempts + 1 && s.median < 1.5 ? 0 : 1;
}

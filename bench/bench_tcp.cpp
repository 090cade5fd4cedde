// The link over TCP against the simulator behind a loopback gateway whose
// RS-485 line runs at 115200 bit/s (the simulator answers as late as that
// line would): a polling pass of register reads and an archive read, in
// each framing, as a ratio of the line's time for the frames and the
// silences; plain libmodbus's TCP client does the same pass in the same run.
// Over Modbus TCP also a gateway that writes each reply's header and body
// 40 ms apart (against the line's time and those 40 ms a transaction), and
// one that answers a unit with nothing behind it with exception 0x0B after
// its own wait (against that wait a request).
//   bench_tcp [--runs N] [--ci] [reads per pass] [archive records]
// --ci: one short run of each, for CTest; a failed transaction anywhere
// prints the failures and no ratio, and exits 1.
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "bench_common.h"
#include "main.h"
#include "simulator.h"

namespace {

constexpr int kLineBaud = 115200;
constexpr uint32_t kResponseUs = 500000, kByteUs = 20000;
constexpr int kSplitGapMs = 40;
constexpr int kTargetWaitMs = 5;

// A pass like the measurements tab's: input registers of one, two and four
// words. Frames on the line: request 8 bytes, reply 5 + 2 per word.
struct Read {
    int (*call)(uint16_t *, int);
    int reg, words;
};
constexpr Read kPass[] = {
    {read_reg_entry_input, 49576, 2},   // consumption, channel 1
    {read_reg_entry_input, 49552, 2},   // flow rate
    {read_discrete_input64, 32810, 4},  // V+ whole and fraction
    {read_discrete_input64, 32814, 4},  // V-
    {read_reg_entry_input, 49544, 2},   // sound speed
    {read_discrete_input, 16492, 1},    // channel state
};

// Archive 16 by number: request 11 bytes, reply 5 + the 6-byte record.
constexpr double kArchiveBytes = 11 + 11;

struct Result {
    double seconds = 0, wire = 0;
    int failures = 0;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Result pass(int reads, const std::function<bool(const Read &)> &one) {
    Result r;
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i) {
        const Read &read = kPass[size_t(i) % std::size(kPass)];
        if (!one(read)) ++r.failures;
        r.wire += bench::wire_seconds(8 + 5 + 2 * read.words, 1, kLineBaud);
    }
    r.seconds = since(start);
    return r;
}

Result archive(int records) {
    Result r;
    const uint8_t number[2] = {0, 16};
    const uint8_t count[2] = {0, 1};
    uint8_t answer[67];
    const auto start = Clock::now();
    for (int i = 1; i <= records; ++i) {
        const uint8_t selector[2] = {uint8_t(i >> 8), uint8_t(i)};
        if (read_archive(number, count, selector, 0, answer, 1) <= 0 || answer[1] != 0x41)
            ++r.failures;
    }
    r.seconds = since(start);
    r.wire = bench::wire_seconds(kArchiveBytes * records, records, kLineBaud);
    return r;
}

// Polling passes and archive reads on the open link, `runs` of each, as
// ratios against the wire and `gap_s` a transaction on top of it.
struct Ratios {
    std::vector<double> polling, archives;
};
Ratios measure(int runs, int reads, int records, double gap_s, int &failures) {
    Ratios out;
    for (int r = 0; r < runs; ++r) {
        const Result p = pass(reads, [](const Read &read) {
            uint16_t buf[4];
            return read.call(buf, read.reg) == 0;
        });
        const Result a = archive(records);
        failures += p.failures + a.failures;
        out.polling.push_back(p.seconds / (p.wire + reads * gap_s));
        out.archives.push_back(a.seconds / (a.wire + records * gap_s));
    }
    return out;
}

struct Gateway {
    sim::Simulator sim;
    bool ok = false;
    explicit Gateway(sim::TcpFraming framing, int records) : sim(options()) {
        sim.clear_archive(16);
        for (int i = 1; i <= records; ++i)
            sim.set_archive_record(16, i, sim::ModeRecord{uint32_t(1675245600 + i), 0}.bytes());
        sim.set_baud(kLineBaud);
        ok = sim.listen_tcp(0, framing) && sim.start();
    }
    static sim::Options options() {
        sim::Options o;
        o.ticking = false;
        o.keep_log = false;
        return o;
    }
};

}  // namespace

int main(int argc, char **argv) {
    bool ci = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ci") != 0) continue;
        ci = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    const int runs = bench::take_runs(argc, argv, ci ? 1 : 5);
    const int reads = argc > 1 ? std::atoi(argv[1]) : ci ? 60 : 600;
    const int records = argc > 2 ? std::atoi(argv[2]) : ci ? 40 : 400;

    struct Kind {
        const char *name;
        int framing;
        sim::TcpFraming sim_framing;
    };
    const Kind kinds[] = {{"RTU over TCP", FLOW_LINK_RTU_OVER_TCP, sim::TcpFraming::Rtu},
                          {"Modbus TCP", FLOW_LINK_MODBUS_TCP, sim::TcpFraming::Mbap}};
    std::vector<std::string> lines;
    int failures = 0;
    for (const Kind &kind : kinds) {
        Gateway g(kind.sim_framing, records);
        if (!g.ok) {
            std::perror("simulator");
            return 1;
        }
        if (build_server_tcp(kind.framing, 1, "127.0.0.1", g.sim.tcp_port(), 0, kResponseUs, 0,
                             kByteUs) != 0) {
            std::fprintf(stderr, "%s: cannot connect\n", kind.name);
            return 1;
        }
        const auto [polling, archives] = measure(runs, reads, records, 0, failures);
        close_connection();
        lines.push_back(std::string(kind.name) + ", polling pass of " + std::to_string(reads) +
                        " reads against the wire: " + bench::describe(bench::spread(polling)));
        lines.push_back(std::string(kind.name) + ", archive read of " + std::to_string(records) +
                        " records against the wire: " + bench::describe(bench::spread(archives)));
    }

    // Gateways that differ from the plain one, over Modbus TCP.
    bool met = true;
    const auto verdict = [&met](double median, const char *what) {
        const bool ok = median <= 1.05;
        met = met && ok;
        return std::string(what) + (ok ? " (ok)" : " (MISSED)");
    };
    {
        Gateway g(sim::TcpFraming::Mbap, records);
        g.sim.split_answers(7, kSplitGapMs);
        if (!g.ok || build_server_tcp(FLOW_LINK_MODBUS_TCP, 1, "127.0.0.1", g.sim.tcp_port(), 0,
                                      kResponseUs, 0, kByteUs) != 0) {
            std::fprintf(stderr, "split gateway: cannot connect\n");
            return 1;
        }
        const Ratios split = measure(runs, reads, records, kSplitGapMs / 1000.0, failures);
        close_connection();
        const auto ps = bench::spread(split.polling), as = bench::spread(split.archives);
        lines.push_back(verdict(ps.median, ("Modbus TCP, replies split 40 ms, polling pass against "
                                            "the wire and the splits: " +
                                            bench::describe(ps))
                                               .c_str()));
        lines.push_back(verdict(as.median, ("Modbus TCP, replies split 40 ms, archive read against "
                                            "the wire and the splits: " +
                                            bench::describe(as))
                                               .c_str()));
    }
    {
        // Unit 2 has no instrument behind the gateway: each request is
        // ended by the gateway's exception, not by the response wait.
        Gateway g(sim::TcpFraming::Mbap, 0);
        g.sim.answer_absent_units(kTargetWaitMs);
        if (!g.ok || build_server_tcp(FLOW_LINK_MODBUS_TCP, 2, "127.0.0.1", g.sim.tcp_port(), 0,
                                      kResponseUs, 0, kByteUs) != 0) {
            std::fprintf(stderr, "absent-unit gateway: cannot connect\n");
            return 1;
        }
        std::vector<double> ratios;
        const int n = reads / 4 + 1;
        for (int r = 0; r < runs; ++r) {
            const auto start = Clock::now();
            for (int i = 0; i < n; ++i) {
                const auto one = Clock::now();
                uint16_t buf[1];
                // Refused, as it must be, and within far less than the wait.
                if (read_discrete_output_type(buf, 0) == 0 || since(one) * 1e6 > kResponseUs / 2)
                    ++failures;
            }
            ratios.push_back(since(start) / (n * kTargetWaitMs / 1000.0));
        }
        close_connection();
        const auto rs = bench::spread(ratios);
        lines.push_back(verdict(
            rs.median,
            ("Modbus TCP, absent unit answered 0x0B after " + std::to_string(kTargetWaitMs) +
             " ms, requests against that wait: " + bench::describe(rs))
                .c_str()));
    }

    // Plain libmodbus, its own TCP client, the same pass.
    {
        Gateway g(sim::TcpFraming::Mbap, 0);
        modbus_t *ctx = g.ok ? modbus_new_tcp("127.0.0.1", g.sim.tcp_port()) : nullptr;
        if (ctx == nullptr || modbus_connect(ctx) != 0) {
            std::fprintf(stderr, "plain libmodbus: cannot connect\n");
            return 1;
        }
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 0, kResponseUs);
        std::vector<double> polling;
        for (int r = 0; r < runs; ++r) {
            const Result p = pass(reads, [ctx](const Read &read) {
                uint16_t buf[4];
                return modbus_read_input_registers(ctx, read.reg, read.words, buf) == read.words;
            });
            failures += p.failures;
            polling.push_back(p.seconds / p.wire);
        }
        modbus_close(ctx);
        modbus_free(ctx);
        lines.push_back("plain libmodbus TCP, polling pass of " + std::to_string(reads) +
                        " reads against the wire: " + bench::describe(bench::spread(polling)));
    }

    if (failures > 0) {
        std::printf("%d transactions failed: no ratio\n", failures);
        return 1;
    }
    std::printf("gateway line at %d bit/s (goal: 1.05 or less)\n", kLineBaud);
    for (const std::string &line : lines) std::printf("%s\n", line.c_str());
    return met || ci ? 0 : 2;
}

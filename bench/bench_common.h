// What every benchmark shares: the honest wire limit, repeated runs and
// their spread, resident memory, the short mode CI runs, a watchdog and the
// checks that refuse figures no run can produce.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "simulator.h"

namespace bench {

// The time a line at `baud` needs for `bytes` of frames in `transactions`
// request/answer pairs: 10 bits a byte, and the 3.5-character silence
// before each answer that a slave must keep (the simulator keeps it too).
inline double wire_seconds(double bytes, int transactions, int baud) {
    return bytes * 10 / baud + transactions * sim::frame_gap_seconds(baud);
}

// "--runs N" taken out of the arguments; `fallback` without it.
inline int take_runs(int &argc, char **argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") != 0) continue;
        const int runs = std::max(1, std::atoi(argv[i + 1]));
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        return runs;
    }
    return fallback;
}

// "--short" taken out of the arguments: a run of a few seconds that CI
// makes, where only failures, hangs and impossible figures fail it (a
// shared machine says little about the targets).
inline bool take_short(int &argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") != 0) continue;
        for (int j = i; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

// Ends the process with a failure once `seconds` have passed: a benchmark
// that waits for something that never comes reports it instead of hanging.
inline void watchdog(double seconds) {
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::fprintf(stderr, "FAILED: still running after %.0f s\n", seconds);
        std::fflush(nullptr);
        std::_Exit(3);
    }).detach();
}

// Failures and impossible figures of the run; each is printed as it is
// found.
inline int &failures() {
    static int count = 0;
    return count;
}
// False, printed and counted, unless `holds`.
__attribute__((format(printf, 2, 3))) inline bool expect(bool holds, const char *format, ...) {
    if (holds) return true;
    std::va_list args;
    va_start(args, format);
    std::fputs("FAILED: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    ++failures();
    return false;
}
// A time or a ratio a run can have produced: finite and above zero.
inline bool plausible(double value) {
    return std::isfinite(value) && value > 0;
}
// A time on the line against the time its frames and silences need there:
// below 1 no line can go, and a little below is the clocks' own jitter.
inline bool plausible_wire_ratio(double ratio) {
    return std::isfinite(ratio) && ratio >= 0.98;
}
// The process's exit: 1 on a failure, else 2 on a missed target in the
// full mode, else 0.
inline int exit_code(bool targets_met, bool short_mode) {
    if (failures() > 0) return 1;
    return targets_met || short_mode ? 0 : 2;
}

struct Spread {
    int samples = 0;
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.samples = int(values.size());
    s.min = values.front();
    s.median = values[values.size() / 2];
    s.max = values.back();
    return s;
}

// "n=5 min 1.010 median 1.020 max 1.040"
inline std::string describe(const Spread &s, const char *format = "%.3f") {
    char one[64];
    std::string out = "n=" + std::to_string(s.samples);
    for (auto [name, v] : {std::pair{" min ", s.min}, {" median ", s.median}, {" max ", s.max}}) {
        std::snprintf(one, sizeof one, format, v);
        out += name;
        out += one;
    }
    return out;
}

// Resident memory of the process, all of it: the heap's large blocks that
// the allocator maps on their own count as well.
inline double resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

}  // namespace bench

// What every benchmark shares: the honest wire limit, repeated runs and
// their spread, resident memory.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

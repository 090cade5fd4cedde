// An archive record as the line delivers it to the program, for tests and
// benchmarks that fill an archive database without a line.
#pragma once

#include <cstdint>
#include <vector>

// Address 1, function 65, byte count, then the record.
inline std::vector<uint8_t> reply_of(const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> r(payload.size() + 3);
    r[0] = 1;
    r[1] = 0x41;
    r[2] = uint8_t(payload.size());
    for (size_t i = 0; i < payload.size(); ++i) r[i + 3] = payload[i];
    return r;
}

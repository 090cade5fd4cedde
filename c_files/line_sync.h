// Getting back in step with the instrument after a failed transaction.
//
// An RTU answer carries no transaction number: a late answer to one request
// looks like the answer to any later request of the same function and
// count. A slave answers in order, so once it has answered a probe that no
// other request resembles, it is done with everything sent before it; all
// that arrives before the probe's answer is dropped. Works on any byte
// stream descriptor, whatever carries it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "archive_reply.h"

namespace flowlink {

// The probe is Report Slave ID (function 17): no register, clock or archive
// operation uses it, so neither its answer nor its exception can pass for
// theirs, nor theirs for it. Every instrument of the family answers it.
inline constexpr uint8_t kProbeFunction = 0x11;
inline constexpr size_t kProbeLength = 4;
// Writes the probe for address into out (kProbeLength bytes).
void build_probe(uint8_t address, uint8_t *out);

enum class ProbeScan {
    Found,    // the probe's answer (or its exception) ends at *used
    Waiting,  // not yet; the first *used bytes can never be part of it
};

// Looks for the probe's answer in the bytes received since it went out.
// Whole frames from address with a good CRC (a late answer, a register,
// clock or archive reply) are passed over whole, so nothing inside them is
// taken for the answer; anything else is passed over byte by byte.
ProbeScan scan_probe_reply(const uint8_t *data, size_t len, uint8_t address, size_t *used);

enum class ProbeEnd {
    Answered,    // in step again
    NoAnswer,    // silence within the wait
    Busy,        // the line kept talking past the limit
    LineFailed,  // the descriptor failed or hung up
    Abandoned,   // given up on at the caller's word
};

// Reads fd until the probe's answer has come. The wait counts from the last
// byte heard: while the slave still talks (a late answer) it has not turned
// to the probe yet. A line that never falls silent ends it after limit_us.
// A wait that `abandon` (when given) turns true ends within a few
// milliseconds, as Abandoned.
ProbeEnd await_probe_reply(int fd, uint8_t address, int64_t wait_us, int64_t limit_us,
                           const std::atomic<int> *abandon = nullptr, Clock clock = monotonic_us);

}  // namespace flowlink

// One archive read on the line: function-65 requests, one record each,
// every attempt recorded. The archive tab's worker and the collector both
// read through here, so both send the same requests and take the same
// replies.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "core/archive_plan.h"

struct ArchiveReadHooks {
    // Before request `i`: false sends it not, and the read ends stopped.
    std::function<bool(int64_t i)> before;
    // The reply of request `i`, as the instrument sent it.
    std::function<void(int64_t i, std::span<const uint8_t> reply)> record;
    // Held across each request and the handling of its reply, when given.
    std::mutex *hold = nullptr;
};

struct ArchiveReadEnd {
    enum Kind : uint8_t { done, stopped, failed } kind = done;
    int64_t next = 0;  // the first request not answered
};

// Requests `first` to `first + count - 1` of `plan`, each up to
// number_of_retries times at device_num. A request without any answer ends
// the read failed; the replies before it have been handed on.
ArchiveReadEnd read_archive_requests(const ReadPlan &plan, int64_t first, int64_t count,
                                     const ArchiveReadHooks &hooks);

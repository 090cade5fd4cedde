/*
 * Runs a range of archive requests in order, retrying each until the library returns something
 * other than -1, and hands the replies to a hook. The result's next is where a later call can
 * resume: the request that was stopped or failed, or first + count. A stop is asked for between
 * requests, not between attempts.
 */
#include "line/archive_read.h"

#include <algorithm>
#include <vector>

#include "line/access.h"
#include "line/config.h"
#include "line/traffic_log.h"

ArchiveReadEnd read_archive_requests(const ReadPlan &plan, int64_t first, int64_t count,
                                     const ArchiveReadHooks &hooks) {
    std::vector<uint8_t> reply;
    for (int64_t i = first; i < first + count; ++i) {
        if (hooks.before && !hooks.before(i)) return {ArchiveReadEnd::stopped, i};
        std::unique_lock<std::mutex> held;
        // Taken before link_mutex; code that needs both must keep that order. It lasts to the end
        // of this round and so covers the record hook, which runs after link_mutex is released.
        if (hooks.hold) held = std::unique_lock(*hooks.hold);
        const ArchiveRequest request = request_args(plan, i);
        bool answered = false;
        const int attempts = std::max(1, config::number_of_retries.load());
        for (int attempt = 0; attempt < attempts && !answered; ++attempt) {
            reply.assign(size_t(plan.buffer_size), 0);
            std::lock_guard link(link_mutex);
            traffic::Recorder record(traffic::Op::read_archive,
                                     request.archive[0] << 8 | request.archive[1], attempt + 1);
            const auto fetch = config::c_program.read_archive;
            const int got =
                fetch ? fetch(request.archive.data(), request.count.data(), request.selector.data(),
                              request.mode, reply.data(), config::device_num.load())
                      : -1;
            answered = got != -1;
            record.archive(got, request.mode,
                           std::span(request.selector.data(), size_t(request.selector_size)));
            // Another attempt would only find the link closed.
            if (!answered && link_lost()) break;
        }
        if (!answered) return {ArchiveReadEnd::failed, i};
        // The span views a buffer the next request overwrites, so a hook that keeps the bytes has
        // to copy them.
        if (hooks.record) hooks.record(i, reply);
    }
    return {ArchiveReadEnd::done, first + count};
}

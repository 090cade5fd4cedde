/*
 * Turns each call on the link into one Entry, keeps the latest in a ring and sums figures from
 * them. A Recorder is made before the call and ended after it by done, opened, archive or framed.
 * In between, the observer callback leaves the frames and outcome in this thread's capture, from
 * which done and archive fill the entry; finish then stamps the times and appends it. The capture,
 * the origin tab and the last result belong to each thread, while the Log is shared and guarded by
 * its mutex.
 */
#include "line/traffic_log.h"

#include <algorithm>
#include <cstring>

namespace traffic {

namespace {

// Outcomes as the library's observer reports them.
enum LinkOutcome {
    // The order matters: the observer's plain integer is compared with these values, counted from
    // 0.
    link_ok,
    link_no_answer,
    link_bad_crc,
    link_exception,
    link_bad_reply,
    link_failed,
    link_not_quiet,
    link_closed
};

// What the library's observer saw of the call in progress on this thread.
struct Capture {
    // Cleared by the Recorder's constructor and set by on_frames; while it is false the other
    // fields may be left from an earlier call.
    bool seen = false;
    int outcome = 0;
    int exception_code = 0;
    uint8_t request_len = 0;
    uint8_t reply_len = 0;
    std::array<uint8_t, request_max> request{};
    std::array<uint8_t, reply_max> reply{};
};
// One per thread, so calls on different threads do not mix their frames. The callback has to run
// on the thread that made the call.
thread_local Capture capture;
thread_local int origin = -1;
thread_local Result last = Result::ok;

void on_frames(void *, const uint8_t *request, int request_len, const uint8_t *reply, int reply_len,
               int outcome, int exception_code) {
    Capture &c = capture;
    c.seen = true;
    c.outcome = outcome;
    c.exception_code = exception_code;
    // Longer frames are cut to the arrays, which also keeps the lengths within a byte. Bytes past
    // the length may be from an earlier frame.
    c.request_len = uint8_t(std::clamp(request_len, 0, request_max));
    c.reply_len = uint8_t(std::clamp(reply_len, 0, reply_max));
    if (c.request_len) std::memcpy(c.request.data(), request, c.request_len);
    if (c.reply_len) std::memcpy(c.reply.data(), reply, c.reply_len);
}

// The library connected again on its own, within the call under way: an
// entry before that call's.
void on_event(void *, int event, const char *where, int result) {
    if (event != 1) return;  // FLOW_LINK_RECONNECTED
    // The Recorder below clears the capture's flag, which would lose what the outer call had
    // already reported.
    const Capture saved = capture;
    Recorder record(Op::reconnect, 0);
    // Rate 0 makes the wire time of later frames 0. Unlike the two opens, a reconnect does not
    // start the figures anew.
    record.opened(result, 0, where ? std::string(where) : std::string());
    capture = saved;
}

Result result_of(int outcome) {
    switch (outcome) {
        case link_ok:
            return Result::ok;
        case link_no_answer:
            return Result::no_answer;
        case link_bad_crc:
            return Result::bad_crc;
        case link_exception:
            return Result::exception;
        case link_bad_reply:
            return Result::bad_reply;
        case link_not_quiet:
            return Result::line_busy;
        case link_closed:
            return Result::closed;
        // link_failed ends here, and so does the -1 that archive passes.
        default:
            return Result::failed;
    }
}

bool on_line(Op op) {
    return op != Op::build_server && op != Op::close_connection && op != Op::build_server_tcp &&
           op != Op::reconnect;
}

}  // namespace

// done uses this to keep the values of a failed write, which were known before the call.
bool is_write(Op op) {
    return op == Op::write_discrete_output_type || op == Op::write_discrete_output_type32 ||
           op == Op::write_reg_entry || op == Op::write_date || op == Op::write_time_mode;
}

const char *op_name(Op op) {
    // Indexed by Op, so the names must stay in the enum's order, one for each value.
    static constexpr const char *names[] = {
        "build_server",
        "close_connection",
        "read_discrete_output_type",
        "read_discrete_output_type32",
        "read_reg_entry",
        "read_discrete_input",
        "read_discrete_input32",
        "read_reg_entry_input",
        "read_discrete_input64",
        "write_discrete_output_type",
        "write_discrete_output_type32",
        "write_reg_entry",
        "read_date",
        "write_date",
        "read_time_mode",
        "write_time_mode",
        "read_archive",
        "identification",
        "build_server_tcp",
        "повторное соединение",
    };
    return names[size_t(op)];
}

// Lengths of Modbus RTU frames with their CRC. A register read sends 8 bytes and gets 5 plus two
// for each register: 7 for one, 9 for two, 13 for four. A write of two registers sends 9 plus 4
// and gets 8.
std::pair<int, int> expected_frames(Op op) {
    switch (op) {
        case Op::read_discrete_output_type:
        case Op::read_discrete_input:
        case Op::read_time_mode:
            return {8, 7};
        case Op::read_discrete_output_type32:
        case Op::read_reg_entry:
        case Op::read_discrete_input32:
        case Op::read_reg_entry_input:
        case Op::read_date:
            return {8, 9};
        case Op::read_discrete_input64:
            return {8, 13};
        case Op::write_discrete_output_type:
        case Op::write_time_mode:
            return {8, 8};
        case Op::write_discrete_output_type32:
        case Op::write_reg_entry:
        case Op::write_date:
            return {13, 8};
        case Op::identification:
            return {4, 24};
        // Archive requests have no fixed figure here, so without captured frames they add no wire
        // time.
        default:
            return {0, 0};
    }
}

// At least one entry, so the modulo in slot never divides by zero. The block count is rounded up:
// 100000 entries take 25 blocks of 4096.
Log::Log(size_t capacity)
    : capacity_(std::max<size_t>(capacity, 1)),
      blocks_((capacity_ + block_size - 1) / block_size) {}

Entry &Log::slot(uint64_t seq) {
    // Numbers start at 1, so entry 1 is at index 0; with a capacity of 100000, entry 100001 takes
    // its place.
    const size_t i = size_t((seq - 1) % capacity_);
    auto &block = blocks_[i / block_size];
    // Blocks come as the ring fills, so a short session costs little.
    if (!block) block = std::make_unique<Entry[]>(block_size);
    return block[i % block_size];
}

const Entry &Log::slot(uint64_t seq) const {
    // This one cannot create a block, so callers must first check that the number lies between
    // first_seq_ and last_seq_.
    const size_t i = size_t((seq - 1) % capacity_);
    return blocks_[i / block_size][i % block_size];
}

void Log::append(Entry entry) {
    std::lock_guard lock(mutex_);
    entry.seq = ++last_seq_;
    // The oldest entry is given up when its place is about to be reused: with capacity 3, entry 4
    // moves first_seq_ from 1 to 2.
    if (last_seq_ - first_seq_ + 1 > capacity_) ++first_seq_;
    count(entry);
    slot(entry.seq) = entry;
}

// Runs under the mutex that append already holds, so it must not call the public methods that lock
// it again.
void Log::count(const Entry &e) {
    if (e.op == Op::build_server || e.op == Op::build_server_tcp) {
        // Each attempt of a connect opens anew: the figures start with it.
        const int baud = stats_.baud;
        stats_ = {};
        stats_.baud = baud;
        return;
    }
    if (!on_line(e.op)) return;
    ++stats_.requests;
    ++stats_.by_result[size_t(e.result)];
    if (e.attempt > 1) ++stats_.retries;
    stats_.round_trip_sum_us += e.round_trip_us;
    stats_.round_trip_max_us = std::max(stats_.round_trip_max_us, e.round_trip_us);
    // Without captured frames the usual lengths stand in, and a failed request counts only what
    // was sent. At 19200 baud a one-register read of 8 and 7 bytes adds about 7812 us, a failed
    // one about 4167.
    int bytes = e.request_len + e.reply_len;
    if (!e.has_frames()) {
        const auto [request, reply] = expected_frames(e.op);
        bytes = request + (e.result == Result::ok ? reply : 0);
    }
    stats_.wire_sum_us += wire_us(bytes, stats_.baud);
}

std::vector<Entry> Log::since(uint64_t after_seq, size_t max) const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    // A reader that fell behind the ring continues at the oldest entry still held, so the numbers
    // it gets may skip.
    uint64_t from = std::max(after_seq + 1, first_seq_);
    // Also keeps the unsigned subtraction below from wrapping when the log is empty or cleared.
    if (from > last_seq_) return out;
    const uint64_t n = std::min<uint64_t>(last_seq_ - from + 1, max);
    out.reserve(size_t(n));
    for (uint64_t s = from; s < from + n; ++s) out.push_back(slot(s));
    return out;
}

bool Log::at(uint64_t seq, Entry &out) const {
    std::lock_guard lock(mutex_);
    if (seq < first_seq_ || seq > last_seq_) return false;
    out = slot(seq);
    return true;
}

void Log::select(uint64_t from, uint64_t to, const Filter &filter,
                 std::vector<uint64_t> &out) const {
    constexpr uint64_t batch = 4096;
    while (from <= to) {
        // Released at the end of each round. Appends may come in between, so both ends of the ring
        // are read again. From 1 to 10000 goes as 1-4096, 4097-8192 and 8193-10000.
        std::lock_guard lock(mutex_);
        from = std::max(from, first_seq_);
        const uint64_t end = std::min({to, last_seq_, from + batch - 1});
        if (from > end) return;
        for (uint64_t s = from; s <= end; ++s)
            if (filter.accepts(slot(s))) out.push_back(s);
        from = end + 1;
    }
}

uint64_t Log::last_seq() const {
    std::lock_guard lock(mutex_);
    return last_seq_;
}

uint64_t Log::first_seq() const {
    std::lock_guard lock(mutex_);
    return first_seq_;
}

void Log::clear() {
    std::lock_guard lock(mutex_);
    // Only the range becomes empty: numbering continues, so numbers a reader remembers are not
    // reused, and the blocks, statistics and places stay.
    first_seq_ = last_seq_ + 1;
}

Stats Log::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void Log::set_baud(int baud) {
    std::lock_guard lock(mutex_);
    stats_.baud = baud;
}

void Log::reset_stats() {
    std::lock_guard lock(mutex_);
    const int baud = stats_.baud;
    stats_ = {};
    stats_.baud = baud;
}

uint16_t Log::place_of(const std::string &text) {
    std::lock_guard lock(mutex_);
    // Places are never removed, so a number stored in an entry keeps its meaning. Numbers start at
    // 1 because 0 means none.
    for (size_t i = 0; i < places_.size(); ++i)
        if (places_[i] == text) return uint16_t(i + 1);
    // A program that opens more places than this in one run shows the rest
    // without theirs.
    if (places_.size() >= 0xFFFF) return 0;
    places_.push_back(text);
    return uint16_t(places_.size());
}

std::string Log::place_text(uint16_t place) const {
    std::lock_guard lock(mutex_);
    return place > 0 && place <= places_.size() ? places_[place - 1] : std::string();
}

Log &log() {
    static Log the_log;
    return the_log;
}

// The earlier tab is put back by the destructor, so marks can be nested.
Origin::Origin(int tab) : previous_(origin) {
    origin = tab;
}
Origin::~Origin() {
    origin = previous_;
}
int current_origin() {
    return origin;
}

Result last_result() {
    return last;
}

Recorder::Recorder(Op op, int address, int attempt) : start_(std::chrono::steady_clock::now()) {
    e_.op = op;
    e_.address = address;
    // An attempt above 255 is stored as 255 rather than wrapping to a small number.
    e_.attempt = uint8_t(std::clamp(attempt, 1, 255));
    e_.tab = int8_t(origin);
    // Without this a call that reports no frames would be given those of the call before it.
    capture.seen = false;
}

void Recorder::finish() {
    last = e_.result;
    // The steady clock measures the duration, so a change of the system time cannot distort it;
    // the wall clock gives the moment the call ended.
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    e_.round_trip_us =
        uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    e_.time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    log().append(e_);
}

void Recorder::done(int result, std::span<const uint16_t> words) {
    e_.result_code = result;
    e_.result = result == 0 ? Result::ok : Result::failed;
    const Capture &c = capture;
    if (c.seen) {
        // The library may tell more than its result does.
        if (result != 0) e_.result = result_of(c.outcome);
        // The operation failed although its last exchange went well, so the entry must not count
        // as a success.
        if (e_.result == Result::ok && result != 0) e_.result = Result::failed;
        e_.exception_code = uint8_t(c.exception_code);
        e_.request_len = c.request_len;
        e_.reply_len = c.reply_len;
        e_.request = c.request;
        e_.reply = c.reply;
    }
    // A failed read leaves nothing worth showing in its buffer.
    if (result != 0 && !is_write(e_.op)) words = {};
    // At most six words are kept; the rest are dropped.
    e_.value_count = uint8_t(std::min(words.size(), e_.values.size()));
    std::copy_n(words.begin(), e_.value_count, e_.values.begin());
    finish();
}

void Recorder::opened(int result, int baud, const std::string &place) {
    e_.result_code = result;
    // place_of locks and unlocks the log by itself, before finish locks it again to append.
    if (!place.empty()) e_.place = log().place_of(place);
    e_.result = result == 0    ? Result::ok
                : result == -3 ? Result::no_access
                : result == -4 ? Result::wrong_port
                               : Result::open_failed;
    // The statistics take the rate before the open's entry resets them.
    log().set_baud(baud);
    finish();
}

void Recorder::archive(int result, int mode, std::span<const uint8_t> selector) {
    e_.result_code = result;
    e_.archive_mode = int8_t(mode);
    e_.value_count = uint8_t(std::min(selector.size(), e_.values.size()));
    // Each selector byte takes one 16-bit value.
    for (size_t i = 0; i < e_.value_count; ++i) e_.values[i] = selector[i];
    e_.result = result == -1 ? Result::failed : Result::ok;
    const Capture &c = capture;
    if (c.seen) {
        // When frames were seen the outcome decides, even for a result other than -1. A result of
        // -1 with a good outcome is passed on as -1, which result_of turns into failed.
        e_.result =
            result == -1 ? result_of(c.outcome == link_ok ? -1 : c.outcome) : result_of(c.outcome);
        e_.exception_code = uint8_t(c.exception_code);
        e_.request_len = c.request_len;
        e_.reply_len = c.reply_len;
        e_.request = c.request;
        e_.reply = c.reply;
    }
    finish();
}

void Recorder::framed(bool ok, std::span<const uint8_t> request, std::span<const uint8_t> reply) {
    // A failure with no reply bytes is silence; with some bytes, it is a reply that could not be
    // used. The capture is not consulted, as the caller hands over the frames.
    e_.result = ok ? Result::ok : reply.empty() ? Result::no_answer : Result::bad_reply;
    e_.request_len = uint8_t(std::min<size_t>(request.size(), request_max));
    e_.reply_len = uint8_t(std::min<size_t>(reply.size(), reply_max));
    std::copy_n(request.begin(), e_.request_len, e_.request.begin());
    std::copy_n(reply.begin(), e_.reply_len, e_.reply.begin());
    finish();
}

void attach_observer(SetObserver set_observer, SetEventObserver set_events) {
    // No context pointer is needed, since the callbacks keep their state in the thread's own
    // variables.
    if (set_observer) set_observer(&on_frames, nullptr);
    if (set_events) set_events(&on_event, nullptr);
}

}  // namespace traffic

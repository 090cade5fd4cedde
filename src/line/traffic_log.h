// The traffic log: every transaction of the program as it passed the line,
// kept in a ring of the latest entries, with the link statistics since the
// connect. Workers append; the traffic window reads in batches.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace traffic {

// The device link library operations, the open and close, and the
// identification request that the program frames itself.
enum class Op : uint8_t {
    build_server,
    close_connection,
    read_discrete_output_type,
    read_discrete_output_type32,
    read_reg_entry,
    read_discrete_input,
    read_discrete_input32,
    read_reg_entry_input,
    read_discrete_input64,
    write_discrete_output_type,
    write_discrete_output_type32,
    write_reg_entry,
    read_date,
    write_date,
    read_time_mode,
    write_time_mode,
    read_archive,
    identification,
    build_server_tcp,
    reconnect,  // the library's own connect again after the other side closed
};
const char *op_name(Op op);
bool is_write(Op op);

// Without the library's observer a failed register operation is only
// `failed`: the link does not say why.
enum class Result : uint8_t {
    ok,
    no_answer,
    bad_crc,
    exception,
    bad_reply,
    failed,
    no_access,    // open: -3
    wrong_port,   // open: -4
    open_failed,  // open: any other non-zero result
    line_busy,    // the line did not fall quiet after a failure: nothing sent
    closed,       // the other side closed the TCP connection
    count_
};
inline bool is_failure(Result r) {
    return r != Result::ok;
}

// The longest frames: an archive request and reply behind an MBAP header.
inline constexpr int request_max = 20;
inline constexpr int reply_max = 76;

struct Entry {
    uint64_t seq = 0;     // 1 for the first entry since the start
    int64_t time_ms = 0;  // wall clock, ms since 1970
    uint32_t round_trip_us = 0;
    int32_t address = 0;      // six-digit register address (the clock's
                              // too); archive number; device address for the
                              // open and the identification
    int32_t result_code = 0;  // what the operation returned
    Op op = Op::build_server;
    Result result = Result::ok;
    uint8_t exception_code = 0;
    uint8_t attempt = 1;
    int8_t tab = -1;           // the main tab whose job made it; -1 none
    uint16_t place = 0;        // a TCP open's host and port (Log::place_text); 0 none
    int8_t archive_mode = -1;  // archive: 1 by time, 0 by number
    uint8_t value_count = 0;   // register words, or archive selector bytes
    uint8_t request_len = 0;
    uint8_t reply_len = 0;
    std::array<uint16_t, 6> values{};
    std::array<uint8_t, request_max> request{};
    std::array<uint8_t, reply_max> reply{};

    bool has_frames() const { return request_len > 0 || reply_len > 0; }
};

// Figures since the connect (or the last reset). Open and close are not
// requests.
struct Stats {
    uint64_t requests = 0;
    std::array<uint64_t, size_t(Result::count_)> by_result{};  // indexed by Result
    uint64_t retries = 0;                                      // attempts after the first
    uint64_t round_trip_sum_us = 0;
    uint32_t round_trip_max_us = 0;
    double wire_sum_us = 0;  // the frames' time on the wire at `baud`
    int baud = 0;

    uint64_t failures() const { return requests - by_result[0]; }
    double mean_round_trip_us() const {
        return requests ? double(round_trip_sum_us) / double(requests) : 0;
    }
    // Mean round trip over the mean wire time of the frames; 0 unknown.
    double wire_ratio() const {
        return wire_sum_us > 0 ? double(round_trip_sum_us) / wire_sum_us : 0;
    }
};

// Which entries a view of the log shows: those of one main tab (-1: all)
// and, when asked, failures only.
struct Filter {
    bool errors_only = false;
    int tab = -1;

    bool all() const { return !errors_only && tab < 0; }
    bool accepts(const Entry &e) const {
        return (!errors_only || is_failure(e.result)) && (tab < 0 || e.tab == tab);
    }
};

class Log {
public:
    static constexpr size_t default_capacity = 100000;
    explicit Log(size_t capacity = default_capacity);

    // Any thread. Gives the entry its sequence number.
    void append(Entry entry);
    // Entries after `after_seq`, oldest first, at most `max` of them.
    std::vector<Entry> since(uint64_t after_seq, size_t max) const;
    // Any thread: a copy of entry `seq`; false when the ring does not hold
    // it (not yet, or no more).
    bool at(uint64_t seq, Entry &out) const;
    // Appends to `out` the sequence numbers from `from` to `to` of the
    // entries still held that `filter` accepts. The lock is taken a batch at
    // a time, so appends wait little.
    void select(uint64_t from, uint64_t to, const Filter &filter, std::vector<uint64_t> &out) const;
    // Sequence number of the latest entry; 0 when none yet.
    uint64_t last_seq() const;
    // Sequence number of the oldest entry still held (last_seq + 1 if none).
    uint64_t first_seq() const;
    void clear();
    size_t capacity() const { return capacity_; }

    Stats stats() const;
    void reset_stats();
    // The rate of the open link, for the wire time of its frames.
    void set_baud(int baud);
    // Where TCP links went: each host and port is kept once, by number.
    uint16_t place_of(const std::string &text);
    std::string place_text(uint16_t place) const;

private:
    static constexpr size_t block_size = 4096;
    Entry &slot(uint64_t seq);
    const Entry &slot(uint64_t seq) const;
    void count(const Entry &e);

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    uint64_t last_seq_ = 0;
    uint64_t first_seq_ = 1;
    Stats stats_;
    std::vector<std::string> places_;
};

// The program's log.
Log &log();

// Marks the transactions of this thread as made for main tab `tab` while
// it lives.
class Origin {
public:
    explicit Origin(int tab);
    ~Origin();
    Origin(const Origin &) = delete;
    Origin &operator=(const Origin &) = delete;

private:
    int previous_;
};
int current_origin();

// The result of this thread's last transaction: a job tells a line that
// gave no answer from an instrument that refused.
Result last_result();

// One transaction, from the call into the library to its result. Made by
// the caller while it holds the link mutex, so the round trip leaves out the
// wait for the line.
class Recorder {
public:
    Recorder(Op op, int address, int attempt = 1);
    // `words`: the values written, or read when `result` is 0.
    void done(int result, std::span<const uint16_t> words = {});
    // The open: result -3/-4 and other failures are kinds of their own; the
    // baud rate becomes the statistics' and they start anew. `place`: a TCP
    // open's host and port.
    void opened(int result, int baud, const std::string &place = {});
    // An archive request: archive number from `archive`, its selector bytes.
    void archive(int result, int mode, std::span<const uint8_t> selector);
    // A request the program framed itself, with its frames.
    void framed(bool ok, std::span<const uint8_t> request, std::span<const uint8_t> reply);

private:
    void finish();
    Entry e_;
    std::chrono::steady_clock::time_point start_;
};

// Installs the library's optional observer (null when the library has
// none). Then register and archive entries carry their frames and their
// failure kind.
using SetObserver = void (*)(void (*)(void *, const uint8_t *, int, const uint8_t *, int, int, int),
                             void *);
// And the optional event observer: the library's own connects become entries
// of their own.
using SetEventObserver = void (*)(void (*)(void *, int, const char *, int), void *);
void attach_observer(SetObserver set_observer, SetEventObserver set_events = nullptr);

// Time on the wire of `bytes` bytes at `baud`, 8N1: ten bits a byte.
inline double wire_us(int bytes, int baud) {
    return baud > 0 ? bytes * 10.0 * 1e6 / baud : 0;
}
// Request and reply lengths of a register operation that went well.
std::pair<int, int> expected_frames(Op op);

}  // namespace traffic

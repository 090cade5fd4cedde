/*
 * Serves the pseudo-terminal and one TCP client from a single loop. Incoming bytes are collected
 * into frames, the devices build the reply under the mutex, and configured faults and line timing
 * are then applied to it. Waiting and writing happen after the mutex is released, so other threads
 * can change settings meanwhile. One frame is finished before the next is taken, and the devices'
 * clocks advance between passes of the loop. Modbus TCP requests are turned into RTU frames on the
 * way in and back on the way out, so the devices handle one format.
 */
#include "line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

using namespace detail;

void Simulator::Impl::run() {
    // Answers go out on time to the microsecond, not within the default
    // 50 us slack of the kernel's timers.
    prctl(PR_SET_TIMERSLACK, 1UL);
    last_tick = Clock::now();
    uint8_t buf[4096];
    while (!stopping) {
        pollfd fds[4] = {
            {master, POLLIN, 0}, {wake[0], POLLIN, 0}, {listener, POLLIN, 0}, {client, POLLIN, 0}};
        // The 20 ms limit brings the loop to tick() even on a silent line. Descriptors below zero
        // are skipped by poll, which covers the time without a client. After an interrupted call
        // the flags are still zero and the pass does no reading.
        if (poll(fds, 4, 20) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                parser.feed(buf, size_t(n), Clock::now());
                while (auto frame = parser.next()) serve(*frame, master);
            }
        }
        if (fds[1].revents & POLLIN) {
            char sink[16];
            // Empties the wake descriptor; bytes left in it would make each later poll return at
            // once.
            while (read(wake[0], sink, sizeof sink) > 0) {
            }
        }
        // Handled before a new connection is accepted, so the request to drop cannot hit the
        // client taken in the same pass.
        if (drop) {
            close_fd(client);
            drop = false;
        }
        if (fds[2].revents & POLLIN) take_client();
        // The flags may still belong to the client just replaced. The new socket is non-blocking,
        // so reading it too early returns EAGAIN and does no harm.
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) read_client();
        tick(Clock::now());
    }
}

void Simulator::Impl::take_client() {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ++clients;
    const int on = 1;
    // Small answers leave at once and are not held back to be merged, which would spoil the timing
    // and the split replies.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // There is one client at a time and a newcomer displaces the old one. Connections turned away
    // below have been counted as well.
    close_fd(client);
    {
        std::lock_guard lock(m);
        if (hung_up && hang_up_for_good) {
            close(fd);
            return;
        }
    }
    client = fd;
    // Half a frame left by the previous client must not be joined to the first bytes of this one.
    client_parser.clear();
    mbap.clear();
}

void Simulator::Impl::read_client() {
    uint8_t buf[4096];
    const ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Zero means that the peer closed the connection; other errors end it too.
    if (n <= 0) {
        close_fd(client);
        return;
    }
    const auto now = Clock::now();
    if (framing == TcpFraming::Rtu) {
        client_parser.feed(buf, size_t(n), now);
        while (client >= 0) {
            auto frame = client_parser.next();
            if (!frame) break;
            serve(*frame, client);
        }
    } else {
        mbap.insert(mbap.end(), buf, buf + n);
        // Header: transaction, protocol 0, length of unit and PDU, unit.
        while (client >= 0 && mbap.size() >= 7) {
            const size_t len = size_t(mbap[4] << 8 | mbap[5]);
            // The length counts the unit and the PDU, so 2 is a bare function code and 254 is the
            // unit with the largest PDU of 253 bytes.
            if (mbap[2] != 0 || mbap[3] != 0 || len < 2 || len > 254) {
                close_fd(client);  // no Modbus TCP: a gateway drops it
                break;
            }
            // The rest of the frame is still to come; the bytes stay in mbap until the next read.
            // A register read has length 6 and is complete at 12 bytes.
            if (mbap.size() < 6 + len) break;
            const uint16_t tid = uint16_t(mbap[0] << 8 | mbap[1]);
            Frame frame{{mbap.begin() + 6, mbap.begin() + 6 + std::ptrdiff_t(len)}, now};
            // The devices expect RTU frames, so the CRC that Modbus TCP leaves out is added here.
            append_crc(frame.bytes);
            mbap.erase(mbap.begin(), mbap.begin() + 6 + std::ptrdiff_t(len));
            serve(frame, client, &tid);
        }
    }
    // serve() just raises the flag; the socket is closed here, once the loops above have finished
    // with it.
    if (hang_up) {
        hang_up = false;
        close_fd(client);
    }
}

void Simulator::Impl::tick(Clock::time_point now) {
    std::lock_guard lock(m);
    if (!ticking) {
        // Keeps pace with real time while stopped, so the pause is not counted as running time on
        // resuming.
        last_tick = now;
        return;
    }
    if (now - last_tick < kTick) return;
    // Passes the time that really went by, which may be well over kTick after a slow answer, so
    // the clocks do not fall behind.
    for (auto &dev : devices) dev->tick(std::chrono::duration<double>(now - last_tick).count());
    last_tick = now;
}

// The speed the client set on the port: the pty keeps one set of line
// settings for both sides.
int Simulator::Impl::client_speed() const {
    // Returns 0 for a failed query or a speed outside the table. In serve() this never equals a
    // line speed in use, so such a client gets no answer.
    termios t{};
    if (tcgetattr(slave, &t) != 0) return 0;
    static constexpr std::pair<speed_t, int> speeds[] = {
        {B1200, 1200},   {B2400, 2400},   {B4800, 4800},   {B9600, 9600},
        {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto &[code, baud] : speeds)
        if (cfgetospeed(&t) == code) return baud;
    return 0;
}

namespace {

// A Modbus TCP gateway's answer: the RTU frame without its CRC, behind the
// header of transaction `tid`.
std::vector<uint8_t> mbap_adu(uint16_t tid, const std::vector<uint8_t> &rtu) {
    // The length covers unit and PDU without the CRC: a 7-byte RTU reply gives a length of 5 and
    // 11 bytes in total. Bytes 2 and 3 stay zero, which is the protocol number.
    const size_t n = rtu.size() - 2;
    std::vector<uint8_t> adu(6 + n);
    adu[0] = uint8_t(tid >> 8);
    adu[1] = uint8_t(tid);
    adu[4] = uint8_t(n >> 8);
    adu[5] = uint8_t(n);
    std::copy_n(rtu.begin(), n, adu.begin() + 6);
    return adu;
}

}  // namespace

// `tid` is null for RTU framing and otherwise points to the transaction number to be returned. The
// answer is prepared under the mutex, then sent without it.
void Simulator::Impl::serve(const Frame &frame, int out_fd, const uint16_t *tid) {
    std::vector<uint8_t> out;
    Clock::time_point at;
    int new_speed = 0;
    size_t split = 0;
    int gap_ms = 0;
    // A new speed takes effect once the answer has gone out at the old one.
    struct SpeedChange {
        Impl *impl;
        int &speed;
        // Runs when serve() returns, after the answer is written. It takes the mutex itself, so
        // the object must stay outside the locked block below. The pacing rate follows the new
        // speed just when pacing is in use.
        ~SpeedChange() {
            if (speed == 0) return;
            std::lock_guard lock(impl->m);
            impl->line_speed = speed;
            if (impl->baud > 0) impl->baud = speed;
        }
    } change{this, new_speed};
    {
        std::lock_guard lock(m);
        // At a different speed a real line would deliver garbage, so the request is neither logged
        // nor passed to a device.
        if (out_fd == master && line_speed > 0 && client_speed() != line_speed) return;
        Request request;
        bool ours = false;
        // The instrument at the request's address answers; a broadcast
        // reaches every one, and the first logs it.
        std::vector<uint8_t> reply;
        Device *answering = nullptr;
        // There is no early exit, because a broadcast has to act on every device. If two devices
        // share an address, both act and the first one answers.
        for (auto &dev : devices) {
            Request r;
            bool mine = false;
            std::vector<uint8_t> a = dev->handle(frame.bytes, answering ? nullptr : &r, &mine);
            if (!mine || answering) continue;
            answering = dev.get();
            reply = std::move(a);
            request = std::move(r);
            ours = true;
        }
        if (!ours) {
            if (keep_log && log_every_frame && frame.bytes.size() >= 2)
                log.push_back({frame.bytes[1], 0, 0, {}, frame.bytes});
            // On an RTU line an absent unit means silence. A gateway reports exception 0x0B after
            // its wait, unless a negative wait turns that off or the request was a broadcast.
            if (tid == nullptr || absent_wait_ms < 0 || frame.bytes.size() < 2 ||
                frame.bytes[0] == 0)
                return;
            // The gateway's word that nothing answered at that unit.
            out = mbap_adu(*tid, exception_frame(frame.bytes[0], frame.bytes[1], 0x0B));
            at = Clock::now() + std::chrono::milliseconds(absent_wait_ms);
        } else {
            // Taken in any case, so that a code written while no line speed is set does not linger
            // until a later request.
            const int code = answering->take_speed_code();
            if (code >= 0 && line_speed > 0) new_speed = baud_rates[code];
            // Function 17 names no register, so its faults are filed under a key of their own.
            // This must be read before the request is moved into the log.
            const int address = request.function == 17 ? identification_key : request.address;
            if (keep_log) log.push_back(std::move(request));
            if (reply.empty()) return;  // broadcast
            // Counts the answers still allowed: with 2, two go out and the third request closes
            // the connection. The counter then rests at -1, which means off. The request itself
            // has already been carried out and logged.
            if (out_fd == client && hang_up_countdown >= 0 && hang_up_countdown-- == 0) {
                hang_up = hung_up = true;
                return;
            }
            // These faults concern the TCP header, so the null test comes first and RTU requests
            // do not use up their counts.
            const bool wrong_tid = tid != nullptr && take_fault(address, Fault::WrongTransaction);
            const bool wrong_protocol = tid != nullptr && take_fault(address, Fault::WrongProtocol);
            const bool bad_length = tid != nullptr && take_fault(address, Fault::BadLength);
            const bool stale = tid != nullptr && take_fault(address, Fault::StaleTransaction);
            out = apply_faults(frame.bytes, address, std::move(reply));
            if (out.empty()) return;
            // Paced as the RTU frames on a line, also behind a gateway.
            at = pace(frame, out.size());
            if (late_count > 0) {
                --late_count;
                at += std::chrono::milliseconds(late_ms);
            }
            if (tid != nullptr) {
                std::vector<uint8_t> adu = mbap_adu(uint16_t(*tid + (wrong_tid ? 1 : 0)), out);
                if (wrong_protocol) adu[3] = 1;
                // The header stays consistent with the bytes sent, but the PDU is one byte longer
                // than its content calls for.
                if (bad_length) {
                    ++adu[5];
                    adu.push_back(0);
                }
                // The same answer goes out first under the previous transaction number, followed
                // directly by the right one. Number 0 wraps to 65535.
                if (stale) {
                    std::vector<uint8_t> earlier = mbap_adu(uint16_t(*tid - 1), out);
                    adu.insert(adu.begin(), earlier.begin(), earlier.end());
                }
                out = std::move(adu);
            }
        }
        // A positive count splits that many answers, a negative one splits until changed, and zero
        // is off. Without a first length the answer is cut in half, so 9 bytes go out as 4 and 5.
        if (split_count != 0) {
            if (split_count > 0) --split_count;
            split = split_first > 0 ? std::min(size_t(split_first), out.size()) : out.size() / 2;
            gap_ms = split_gap_ms;
        }
    }
    if (!wait_until(at)) return;
    if (split == 0) {
        write_all(out_fd, out);
        return;
    }
    write_all(out_fd, std::vector<uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(split)));
    if (wait_until(Clock::now() + std::chrono::milliseconds(gap_ms)))
        write_all(out_fd, std::vector<uint8_t>(out.begin() + std::ptrdiff_t(split), out.end()));
}

// Gives the moment when the last byte of the reply would arrive on a real line, as the reply is
// written in one piece. With 10 bits per byte, an 8-byte request and a 9-byte reply at 9600 baud
// take 17.7 ms, plus the frame gap. The configured delay is added with or without pacing.
Clock::time_point Simulator::Impl::pace(const Frame &frame, size_t reply_len) const {
    Clock::time_point at =
        baud > 0
            ? frame.first_byte +
                  std::chrono::nanoseconds(int64_t(
                      ((frame.bytes.size() + reply_len) * 10.0 / baud + frame_gap_seconds(baud)) *
                      1e9))
            : Clock::now();
    return at + std::chrono::milliseconds(delay_ms);
}

bool Simulator::Impl::take_fault(int address, Fault f) {
    auto count_down = [](auto &table, const auto &key) {
        auto it = table.find(key);
        if (it == table.end()) return false;
        // A positive count falls with each use and the entry goes when it reaches zero, so 2 fires
        // twice. Zero or a negative count stays active.
        if (it->second > 0 && --it->second == 0) table.erase(it);
        return true;
    };
    const bool at_address = address != 0 && count_down(address_faults, std::pair{address, f});
    // Both tables must count the request, so the lookup by address is done beforehand and not left
    // to the short circuit of ||.
    return count_down(faults, f) || at_address;
}

std::vector<uint8_t> Simulator::Impl::apply_faults(const std::vector<uint8_t> &request, int address,
                                                   std::vector<uint8_t> reply) {
    auto count_down = [](auto &table, const auto &key) {
        auto it = table.find(key);
        if (it == table.end()) return false;
        if (it->second > 0 && --it->second == 0) table.erase(it);
        return true;
    };
    auto take = [&](Fault f) {
        const bool write = request.size() > 1 && (request[1] == 6 || request[1] == 16);
        const bool of_kind =
            address != 0 && count_down(write ? write_faults : read_faults, std::pair{address, f});
        // take_fault() stands first for the same reason: the counts in its tables go down even
        // when the read or write table has already matched.
        return take_fault(address, f) || of_kind;
    };
    // Every active fault counts this request, whether or not it shows.
    const bool silence = take(Fault::Silence), exception = take(Fault::Exception),
               wrong = take(Fault::WrongAddress), bad_crc = take(Fault::BadCrc),
               partial = take(Fault::Partial), garbage = take(Fault::Garbage),
               bad_count = take(Fault::BadCount), trailing = take(Fault::Trailing);
    // An empty result tells serve() to send nothing.
    if (silence) return {};
    // Replaces the reply, so the faults below then distort the exception frame.
    if (exception) reply = exception_frame(reply[0], request[1], 4);
    if (wrong) {
        // Always yields another valid address: 1 becomes 2 and 247 becomes 1. The CRC is renewed
        // so that the address is what gives the frame away.
        reply[0] = uint8_t(reply[0] % 247 + 1);
        reply.resize(reply.size() - 2);
        append_crc(reply);
    }
    // An exception frame has 5 bytes and is left alone. In a read reply the third byte is the byte
    // count.
    if (bad_count && reply.size() > 5) {
        ++reply[2];
        reply.resize(reply.size() - 2);
        append_crc(reply);
    }
    // Comes after the steps that renew the CRC, which would otherwise repair it.
    if (bad_crc) reply.back() ^= 0xFF;
    // Cut before garbage and trailing bytes are added, so these surround the half that remains.
    if (partial) reply.resize(reply.size() / 2);
    if (garbage) reply.insert(reply.begin(), {0xFF, 0x00, 0x5A});
    if (trailing) reply.insert(reply.end(), {0x00, 0xFF, 0x5A});
    return reply;
}

bool Simulator::Impl::wait_until(Clock::time_point at) {
    // Coarse part: stay wakeable by stop().
    for (auto left = at - Clock::now(); left > 2ms; left = at - Clock::now()) {
        // Returns false once the simulator is stopping, and the caller then sends nothing more.
        if (stopping) return false;
        pollfd p{wake[0], POLLIN, 0};
        poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(left - 1ms).count()));
    }
    // Fine part: a timer wakes up some tens of microseconds late, so sleep
    // to just before the moment and spin the rest. steady_clock runs on
    // CLOCK_MONOTONIC.
    const auto ns = (at - kSpin).time_since_epoch() / 1ns;
    const timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    while (Clock::now() < at) {
    }
    return !stopping;
}

void Simulator::Impl::write_all(int fd, const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size() && !stopping) {
        // A client gone is no signal to the simulator.
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // The pseudo-terminal is not a socket; send refuses it and a plain write takes over.
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The receiver's buffer is full. Waiting in steps of 100 ms lets the loop notice a
            // stop even if the other side never reads.
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            // On other errors the rest of the answer is given up. A broken client is closed later,
            // when read_client() finds it.
            return;
        }
    }
}

}  // namespace sim

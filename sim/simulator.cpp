#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "device.h"

namespace sim {

namespace {

using namespace std::chrono_literals;

void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The key of identification requests among the faults by address.
constexpr int identification_key = -17;
// How often live values move while nothing is on the line.
constexpr auto kTick = 100ms;
// How long before an answer's moment the serving thread stops sleeping.
constexpr auto kSpin = 200us;

}  // namespace

struct Simulator::Impl {
    explicit Impl(const Options &o)
        : options(o),
          ticking(o.ticking),
          keep_log(o.keep_log),
          log_every_frame(o.log_every_frame),
          line_speed(baud_code(o.line_speed) >= 0 ? o.line_speed : 0) {}

    Options options;
    void run();
    void take_client();
    void read_client();
    // `tid`: the MBAP transaction of a Modbus TCP request; null for RTU.
    void serve(const Frame &frame, int out, const uint16_t *tid = nullptr);
    std::vector<uint8_t> apply_faults(const std::vector<uint8_t> &request, int address,
                                      std::vector<uint8_t> reply);
    bool take_fault(int address, Fault f);
    Clock::time_point pace(const Frame &frame, size_t reply_len) const;
    bool wait_until(Clock::time_point at);
    void write_all(int fd, const std::vector<uint8_t> &bytes);
    void tick(Clock::time_point now);
    int client_speed() const;

    mutable std::mutex m;  // guards everything down to `port`
    // The instruments on the line, the first made at construction; the
    // setters act on `chosen`.
    std::vector<std::unique_ptr<Device>> devices;
    Device *chosen = nullptr;
    Device &device() const { return *chosen; }
    std::vector<Request> log;
    std::map<Fault, int> faults;
    std::map<std::pair<int, Fault>, int> address_faults;
    // Faults that count only the writes, or only the reads, of an address.
    std::map<std::pair<int, Fault>, int> write_faults, read_faults;
    int delay_ms = 0;
    int late_ms = 0, late_count = 0;
    int baud = 0;
    bool ticking;
    bool keep_log;
    bool log_every_frame;
    int line_speed;
    std::string port;

    // Owned by start() and stop(), used by the serving thread in between.
    int master = -1, slave = -1, wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};
    FrameParser parser;
    Clock::time_point last_tick;
    // TCP: the listening socket and the one client, its own parser (RTU) or
    // bytes of an MBAP frame not yet whole.
    int listener = -1, client = -1;
    int listen_port = 0;
    TcpFraming framing = TcpFraming::Rtu;
    FrameParser client_parser;
    std::vector<uint8_t> mbap;
    bool hang_up = false;
    int hang_up_countdown = -1;                              // guarded by m
    bool hang_up_for_good = false, hung_up = false;          // guarded by m
    int split_first = 0, split_gap_ms = 0, split_count = 0;  // guarded by m
    int absent_wait_ms = -1;                                 // guarded by m
    std::atomic<int> clients{0};
    std::atomic<bool> drop{false};
};

void Simulator::Impl::run() {
    // Answers go out on time to the microsecond, not within the default
    // 50 us slack of the kernel's timers.
    prctl(PR_SET_TIMERSLACK, 1UL);
    last_tick = Clock::now();
    uint8_t buf[4096];
    while (!stopping) {
        pollfd fds[4] = {
            {master, POLLIN, 0}, {wake[0], POLLIN, 0}, {listener, POLLIN, 0}, {client, POLLIN, 0}};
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
            while (read(wake[0], sink, sizeof sink) > 0) {
            }
        }
        if (drop) {
            close_fd(client);
            drop = false;
        }
        if (fds[2].revents & POLLIN) take_client();
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR)) read_client();
        tick(Clock::now());
    }
}

void Simulator::Impl::take_client() {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ++clients;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    close_fd(client);
    {
        std::lock_guard lock(m);
        if (hung_up && hang_up_for_good) {
            close(fd);
            return;
        }
    }
    client = fd;
    client_parser.clear();
    mbap.clear();
}

void Simulator::Impl::read_client() {
    uint8_t buf[4096];
    const ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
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
            if (mbap[2] != 0 || mbap[3] != 0 || len < 2 || len > 254) {
                close_fd(client);  // no Modbus TCP: a gateway drops it
                break;
            }
            if (mbap.size() < 6 + len) break;
            const uint16_t tid = uint16_t(mbap[0] << 8 | mbap[1]);
            Frame frame{{mbap.begin() + 6, mbap.begin() + 6 + std::ptrdiff_t(len)}, now};
            append_crc(frame.bytes);
            mbap.erase(mbap.begin(), mbap.begin() + 6 + std::ptrdiff_t(len));
            serve(frame, client, &tid);
        }
    }
    if (hang_up) {
        hang_up = false;
        close_fd(client);
    }
}

void Simulator::Impl::tick(Clock::time_point now) {
    std::lock_guard lock(m);
    if (!ticking) {
        last_tick = now;
        return;
    }
    if (now - last_tick < kTick) return;
    for (auto &dev : devices) dev->tick(std::chrono::duration<double>(now - last_tick).count());
    last_tick = now;
}

// The speed the client set on the port: the pty keeps one set of line
// settings for both sides.
int Simulator::Impl::client_speed() const {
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
        ~SpeedChange() {
            if (speed == 0) return;
            std::lock_guard lock(impl->m);
            impl->line_speed = speed;
            if (impl->baud > 0) impl->baud = speed;
        }
    } change{this, new_speed};
    {
        std::lock_guard lock(m);
        if (out_fd == master && line_speed > 0 && client_speed() != line_speed) return;
        Request request;
        bool ours = false;
        // The instrument at the request's address answers; a broadcast
        // reaches every one, and the first logs it.
        std::vector<uint8_t> reply;
        Device *answering = nullptr;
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
            if (tid == nullptr || absent_wait_ms < 0 || frame.bytes.size() < 2 ||
                frame.bytes[0] == 0)
                return;
            // The gateway's word that nothing answered at that unit.
            out = mbap_adu(*tid, exception_frame(frame.bytes[0], frame.bytes[1], 0x0B));
            at = Clock::now() + std::chrono::milliseconds(absent_wait_ms);
        } else {
            const int code = answering->take_speed_code();
            if (code >= 0 && line_speed > 0) new_speed = baud_rates[code];
            const int address = request.function == 17 ? identification_key : request.address;
            if (keep_log) log.push_back(std::move(request));
            if (reply.empty()) return;  // broadcast
            if (out_fd == client && hang_up_countdown >= 0 && hang_up_countdown-- == 0) {
                hang_up = hung_up = true;
                return;
            }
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
                if (bad_length) {
                    ++adu[5];
                    adu.push_back(0);
                }
                if (stale) {
                    std::vector<uint8_t> earlier = mbap_adu(uint16_t(*tid - 1), out);
                    adu.insert(adu.begin(), earlier.begin(), earlier.end());
                }
                out = std::move(adu);
            }
        }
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
        if (it->second > 0 && --it->second == 0) table.erase(it);
        return true;
    };
    const bool at_address = address != 0 && count_down(address_faults, std::pair{address, f});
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
        return take_fault(address, f) || of_kind;
    };
    // Every active fault counts this request, whether or not it shows.
    const bool silence = take(Fault::Silence), exception = take(Fault::Exception),
               wrong = take(Fault::WrongAddress), bad_crc = take(Fault::BadCrc),
               partial = take(Fault::Partial), garbage = take(Fault::Garbage),
               bad_count = take(Fault::BadCount), trailing = take(Fault::Trailing);
    if (silence) return {};
    if (exception) reply = exception_frame(reply[0], request[1], 4);
    if (wrong) {
        reply[0] = uint8_t(reply[0] % 247 + 1);
        reply.resize(reply.size() - 2);
        append_crc(reply);
    }
    if (bad_count && reply.size() > 5) {
        ++reply[2];
        reply.resize(reply.size() - 2);
        append_crc(reply);
    }
    if (bad_crc) reply.back() ^= 0xFF;
    if (partial) reply.resize(reply.size() / 2);
    if (garbage) reply.insert(reply.begin(), {0xFF, 0x00, 0x5A});
    if (trailing) reply.insert(reply.end(), {0x00, 0xFF, 0x5A});
    return reply;
}

bool Simulator::Impl::wait_until(Clock::time_point at) {
    // Coarse part: stay wakeable by stop().
    for (auto left = at - Clock::now(); left > 2ms; left = at - Clock::now()) {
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
        if (n < 0 && errno == ENOTSOCK) n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

Simulator::Simulator(Options options) : d(std::make_unique<Impl>(options)) {
    d->devices.push_back(std::make_unique<Device>(options));
    d->chosen = d->devices.front().get();
}

bool Simulator::add_instrument(uint8_t address) {
    std::lock_guard lock(d->m);
    for (const auto &dev : d->devices)
        if (dev->address() == address) return false;
    Options o = d->options;
    o.address = address;
    d->devices.push_back(std::make_unique<Device>(o));
    return true;
}

bool Simulator::choose(uint8_t address) {
    std::lock_guard lock(d->m);
    for (const auto &dev : d->devices)
        if (dev->address() == address) {
            d->chosen = dev.get();
            return true;
        }
    return false;
}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start() {
    if (d->thread.joinable()) return true;
    auto fail = [this] {
        const int saved = errno;
        close_fd(d->master);
        close_fd(d->slave);
        close_fd(d->wake[0]);
        close_fd(d->wake[1]);
        errno = saved;
        return false;
    };
    d->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d->master < 0 || grantpt(d->master) < 0 || unlockpt(d->master) < 0) return fail();
    char name[128];
    if (ptsname_r(d->master, name, sizeof name) != 0) return fail();
    // Holding the slave open keeps the master from seeing a hang-up between
    // clients; raw mode so that no byte is echoed or translated.
    d->slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (d->slave < 0 || tcgetattr(d->slave, &t) < 0) return fail();
    cfmakeraw(&t);
    cfsetspeed(&t, B19200);
    if (tcsetattr(d->slave, TCSANOW, &t) < 0) return fail();
    if (fcntl(d->master, F_SETFL, fcntl(d->master, F_GETFL) | O_NONBLOCK) < 0) return fail();
    if (pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) < 0) return fail();
    {
        std::lock_guard lock(d->m);
        d->port = name;
    }
    d->stopping = false;
    d->parser.clear();
    d->thread = std::thread(&Impl::run, d.get());
    return true;
}

void Simulator::stop() {
    if (!d->thread.joinable()) return;
    d->stopping = true;
    const char x = 1;
    if (write(d->wake[1], &x, 1) < 0) {
        // The pipe is full only if a wake-up is already pending.
    }
    d->thread.join();
    close_fd(d->master);
    close_fd(d->slave);
    close_fd(d->wake[0]);
    close_fd(d->wake[1]);
    close_fd(d->client);
    close_fd(d->listener);
    std::lock_guard lock(d->m);
    d->port.clear();
    d->listen_port = 0;
}

bool Simulator::listen_tcp(int port, TcpFraming framing, const std::string &bind_address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(bind_address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        errno = EINVAL;
        return false;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool ok =
        fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 4) == 0;
    freeaddrinfo(found);
    sockaddr_storage at{};
    socklen_t len = sizeof at;
    if (!ok || getsockname(fd, reinterpret_cast<sockaddr *>(&at), &len) != 0) {
        const int saved = errno;
        if (fd >= 0) close(fd);
        errno = saved;
        return false;
    }
    const in_port_t bound = at.ss_family == AF_INET6
                                ? reinterpret_cast<sockaddr_in6 *>(&at)->sin6_port
                                : reinterpret_cast<sockaddr_in *>(&at)->sin_port;
    std::lock_guard lock(d->m);
    d->listener = fd;
    d->framing = framing;
    d->listen_port = ntohs(bound);
    return true;
}

int Simulator::tcp_port() const {
    std::lock_guard lock(d->m);
    return d->listen_port;
}

int Simulator::tcp_clients() const {
    return d->clients;
}

void Simulator::drop_client() {
    d->drop = true;
    const char x = 1;
    if (write(d->wake[1], &x, 1) < 0) {
        // The pipe is full only if a wake-up is already pending.
    }
    // Done when it returns: the caller's next request must find it closed.
    for (int i = 0; i < 1000 && d->drop; ++i) std::this_thread::sleep_for(1ms);
}

std::string Simulator::port() const {
    std::lock_guard lock(d->m);
    return d->port;
}

void Simulator::set(int address, uint16_t value) {
    std::lock_guard lock(d->m);
    d->device().regs.set(address, value);
    d->device().adopt(address);
}

uint16_t Simulator::get(int address) const {
    std::lock_guard lock(d->m);
    return d->device().regs.get(address);
}

void Simulator::set_u32(int address, uint32_t value) {
    std::lock_guard lock(d->m);
    d->device().regs.set_u32(address, value);
    d->device().adopt(address);
}

uint32_t Simulator::get_u32(int address) const {
    std::lock_guard lock(d->m);
    return d->device().regs.get_u32(address);
}

void Simulator::set_float(int address, float value) {
    std::lock_guard lock(d->m);
    d->device().regs.set_float(address, value);
    d->device().adopt(address);
}

float Simulator::get_float(int address) const {
    std::lock_guard lock(d->m);
    return d->device().regs.get_float(address);
}

bool Simulator::in_map(int address) const {
    std::lock_guard lock(d->m);
    return d->device().regs.in_map(address);
}

void Simulator::set_identification(const std::string &cp1251, uint8_t run_indicator) {
    std::lock_guard lock(d->m);
    d->device().set_identification(cp1251, run_indicator);
}

void Simulator::set_device_address(uint8_t address) {
    std::lock_guard lock(d->m);
    d->device().set_address(address);
}

void Simulator::add_copy_at(uint8_t address) {
    std::lock_guard lock(d->m);
    d->devices.push_back(std::make_unique<Device>(*d->chosen));
    d->devices.back()->set_address(address);
}

void Simulator::set_line_speed(int baud) {
    std::lock_guard lock(d->m);
    const int code = baud_code(baud);
    d->line_speed = code >= 0 ? baud : 0;
    if (code >= 0) d->device().regs.set(reg::baud_code, uint16_t(code));
}

int Simulator::line_speed() const {
    std::lock_guard lock(d->m);
    return d->line_speed;
}

void Simulator::set_archive_record(int archive, int key, std::vector<uint8_t> payload) {
    std::lock_guard lock(d->m);
    d->device().archives.set(archive, d->device().archive_key(archive, uint32_t(key)),
                             std::move(payload));
    d->device().refresh_last_records();
}

void Simulator::remove_archive_record(int archive, int key) {
    std::lock_guard lock(d->m);
    d->device().archives.remove(archive, d->device().archive_key(archive, uint32_t(key)));
    d->device().refresh_last_records();
}

std::vector<uint8_t> Simulator::archive_record(int archive, int key) const {
    std::lock_guard lock(d->m);
    const Device &dev = d->device();
    auto r = dev.archives.find(archive, dev.archive_key(archive, uint32_t(key)), dev.clock(),
                               dev.free_period());
    return r ? *r : std::vector<uint8_t>{};
}

void Simulator::clear_archive(int archive) {
    std::lock_guard lock(d->m);
    d->device().archives.clear(archive);
    d->device().refresh_last_records();
}

void Simulator::fill_default_archives() {
    std::lock_guard lock(d->m);
    d->device().fill_default_archives();
}

void Simulator::inject(Fault fault, int count) {
    std::lock_guard lock(d->m);
    if (count == 0)
        d->faults.erase(fault);
    else
        d->faults[fault] = count;
}

void Simulator::inject_at(int address, Fault fault, int count) {
    std::lock_guard lock(d->m);
    if (count == 0)
        d->address_faults.erase({address, fault});
    else
        d->address_faults[{address, fault}] = count;
}

void Simulator::inject_identification(Fault fault, int count) {
    inject_at(identification_key, fault, count);
}

void Simulator::inject_write_at(int address, Fault fault, int count) {
    std::lock_guard lock(d->m);
    if (count == 0)
        d->write_faults.erase({address, fault});
    else
        d->write_faults[{address, fault}] = count;
}

void Simulator::inject_read_at(int address, Fault fault, int count) {
    std::lock_guard lock(d->m);
    if (count == 0)
        d->read_faults.erase({address, fault});
    else
        d->read_faults[{address, fault}] = count;
}

void Simulator::clear_faults() {
    std::lock_guard lock(d->m);
    d->faults.clear();
    d->address_faults.clear();
    d->late_count = 0;
    d->write_faults.clear();
    d->read_faults.clear();
    d->split_count = 0;
}

void Simulator::hang_up_after(int answers, bool for_good) {
    std::lock_guard lock(d->m);
    d->hang_up_countdown = answers;
    d->hang_up_for_good = for_good;
    d->hung_up = false;
}

void Simulator::split_answers(int first_bytes, int gap_ms, int count) {
    std::lock_guard lock(d->m);
    d->split_first = first_bytes;
    d->split_gap_ms = gap_ms;
    d->split_count = count;
}

void Simulator::answer_absent_units(int wait_ms) {
    std::lock_guard lock(d->m);
    d->absent_wait_ms = wait_ms;
}

void Simulator::set_delay_ms(int ms) {
    std::lock_guard lock(d->m);
    d->delay_ms = ms;
}

void Simulator::answer_late(int ms, int count) {
    std::lock_guard lock(d->m);
    d->late_ms = ms;
    d->late_count = count;
}

void Simulator::set_baud(int baud) {
    std::lock_guard lock(d->m);
    d->baud = baud;
}

void Simulator::set_ticking(bool on) {
    std::lock_guard lock(d->m);
    d->ticking = on;
}

std::vector<Request> Simulator::log() const {
    std::lock_guard lock(d->m);
    return d->log;
}

void Simulator::clear_log() {
    std::lock_guard lock(d->m);
    d->log.clear();
}

}  // namespace sim

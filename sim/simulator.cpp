/*
 * Runs the simulated line for its callers: it opens and closes the pseudo-terminal and the TCP
 * listener, and passes settings to the thread that serves requests. The callers and that thread
 * share one Impl, whose mutex guards the devices, fault counts, timing and log. Register,
 * identification and archive calls go to the device `chosen` points at, which choose() changes.
 * start() launches Impl::run once the descriptors are ready; stop() wakes and joins it before
 * closing them. Fault calls merely store counts here.
 */
#include "simulator.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "line.h"

namespace sim {

using namespace detail;

Simulator::Simulator(Options options) : d(std::make_unique<Impl>(options)) {
    d->devices.push_back(std::make_unique<Device>(options));
    // A plain pointer into `devices`. It outlives growth of the vector because the Device objects
    // themselves stay where they are on the heap.
    d->chosen = d->devices.front().get();
}

// Compares with the addresses the devices have now, not those they were made with. The new device
// starts from the options alone and does not become the chosen one.
bool Simulator::add_instrument(uint8_t address) {
    std::lock_guard lock(d->m);
    for (const auto &dev : d->devices)
        if (dev->address() == address) return false;
    Options o = d->options;
    o.address = address;
    d->devices.push_back(std::make_unique<Device>(o));
    return true;
}

// Takes the first match in order of creation, which matters when add_copy_at() has made two
// devices share an address. Without a match the earlier choice stands.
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
        // Closing may overwrite errno, which the caller reads for the cause.
        const int saved = errno;
        close_fd(d->master);
        close_fd(d->slave);
        close_fd(d->wake[0]);
        close_fd(d->wake[1]);
        errno = saved;
        return false;
    };
    d->master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The slave can be opened only after grantpt() and unlockpt().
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
    // Non-blocking, so that stop() and drop_client() cannot hang on a full pipe.
    if (pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) < 0) return fail();
    {
        std::lock_guard lock(d->m);
        d->port = name;
    }
    // An earlier stop() left the flag set and perhaps half a request in the parser; both are reset
    // before the thread exists, so no lock is needed.
    d->stopping = false;
    d->parser.clear();
    d->thread = std::thread(&Impl::run, d.get());
    return true;
}

void Simulator::stop() {
    if (!d->thread.joinable()) return;
    // Set before the write, so the woken thread finds it. The mutex is not held across join(),
    // since the thread may need it to finish.
    d->stopping = true;
    const char x = 1;
    if (write(d->wake[1], &x, 1) < 0) {
        // The pipe is full only if a wake-up is already pending.
    }
    d->thread.join();
    // Closed only after the join: the thread could otherwise use a number the system has already
    // given to another file. The listener goes too, so serving TCP after a restart takes a new
    // listen_tcp().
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
        // getaddrinfo() reports through its own codes, so errno is set by hand for the caller.
        errno = EINVAL;
        return false;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets a restarted program bind the port while old connections are still in TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool ok =
        fd >= 0 && bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 4) == 0;
    freeaddrinfo(found);
    sockaddr_storage at{};
    socklen_t len = sizeof at;
    // For port 0 the system picks the number, and getsockname() is how it becomes known.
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

// Sets the flag, wakes the thread and polls until the flag is cleared. It gives up after 1000
// sleeps of 1 ms, about a second, without telling the caller.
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
    // Comes after the store, as adopt() is given the address and not the value.
    d->device().adopt(address);
}

uint16_t Simulator::get(int address) const {
    std::lock_guard lock(d->m);
    return d->device().regs.get(address);
}

// Both words change under one lock, so a reader holding it cannot see half of the new value.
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

// Copied and readdressed under one lock, so the copy is not seen at the old address. Unlike
// add_instrument(), it accepts an address already in use.
void Simulator::add_copy_at(uint8_t address) {
    std::lock_guard lock(d->m);
    d->devices.push_back(std::make_unique<Device>(*d->chosen));
    d->devices.back()->set_address(address);
}

void Simulator::set_line_speed(int baud) {
    std::lock_guard lock(d->m);
    const int code = baud_code(baud);
    // A speed outside the list means any speed and leaves 400002 as it was; 9600 stores code 3.
    d->line_speed = code >= 0 ? baud : 0;
    if (code >= 0) d->device().regs.set(reg::baud_code, uint16_t(code));
}

int Simulator::line_speed() const {
    std::lock_guard lock(d->m);
    return d->line_speed;
}

void Simulator::set_archive_record(int archive, int key, std::vector<uint8_t> payload) {
    std::lock_guard lock(d->m);
    // Setting, removing and reading all convert through archive_key(), so any time within a period
    // leads to the same record.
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
    // No record and a record with an empty payload look the same to the caller.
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

// A new count replaces the old one: 3 after 2 leaves 3, not 5.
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
    // Function 17 names no register, so a reserved key takes the place of the address. inject_at()
    // does the locking.
    inject_at(identification_key, fault, count);
}

// Kept apart from address_faults and read_faults, so reads of the address do not use up this
// count.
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

// Also ends late and split answers, but leaves the fixed delay, the baud rate and a planned
// hang-up in force.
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
    // Forgets an earlier hang-up, so a new call starts afresh even after `for_good`.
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

// Affects timing alone; which speed the instrument hears is up to set_line_speed().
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
    // A copy made under the lock, so the caller can walk it while new requests are logged.
    return d->log;
}

void Simulator::clear_log() {
    std::lock_guard lock(d->m);
    d->log.clear();
}

}  // namespace sim

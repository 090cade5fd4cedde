/*
 * Opens a serial device raw and non-blocking and moves bytes through it, with poll doing the
 * waiting. Sending carries on through partial writes; receiving gathers bytes against a
 * steady-clock deadline and hands back whatever came, even if short. Reading until silence is a
 * chain of such timed receives.
 */
#include "raw_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left still waits 1 ms rather than spinning on zero; a passed deadline gives
// 0, because poll takes a negative timeout as endless.
int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

speed_t speed_of(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B0;
    }
}

}  // namespace

RawPort::RawPort(const std::string &path, int baud) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        // B0 marks a rate outside the table, 0 included, and leaves the port's speed alone.
        if (speed_of(baud) != B0) cfsetspeed(&t, speed_of(baud));
        tcsetattr(fd_, TCSANOW, &t);
    }
}

RawPort::~RawPort() {
    close();
}

void RawPort::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RawPort::send(const std::vector<uint8_t> &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> RawPort::receive(size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> got;
    const auto deadline = Clock::now() + timeout;
    uint8_t buf[512];
    while (got.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms_left(deadline)) <= 0) break;
        // Capped at what is still wanted, so surplus bytes stay queued for the next call.
        const ssize_t n = read(fd_, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}

std::vector<uint8_t> RawPort::receive_until_quiet(std::chrono::milliseconds quiet,
                                                  std::chrono::milliseconds timeout) {
    std::vector<uint8_t> got = receive(1, timeout);
    while (!got.empty()) {
        // A byte does not restart the window: with quiet at 20 ms, one arriving at 5 ms is
        // returned at 20, and the empty window after it ends the loop at 40.
        std::vector<uint8_t> more = receive(512, quiet);
        if (more.empty()) break;
        got.insert(got.end(), more.begin(), more.end());
    }
    return got;
}

}  // namespace sim

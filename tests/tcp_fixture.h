// Loopback endpoints for the TCP tests: a port nobody listens at, and a
// listener whose queue is full so that a connect there is never answered.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tcptest {

inline int bound_loopback(int backlog, int *port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), len) != 0 ||
        listen(fd, backlog) != 0 || getsockname(fd, reinterpret_cast<sockaddr *>(&at), &len) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(at.sin_port);
    return fd;
}

// A port that refuses: bound and listened at once, then let go.
inline int refusing_port() {
    int port = 0;
    const int fd = bound_loopback(1, &port);
    if (fd < 0) return 0;
    close(fd);
    return port;
}

// A host that never answers a connect: a listener with a queue of one that
// nobody accepts from, the queue taken by a first connection.
class SilentListener {
public:
    SilentListener() {
        listener_ = bound_loopback(0, &port_);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(uint16_t(port_));
        if (listener_ < 0 || filler_ < 0 ||
            connect(filler_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
            port_ = 0;
    }
    ~SilentListener() {
        if (filler_ >= 0) close(filler_);
        if (listener_ >= 0) close(listener_);
    }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1, filler_ = -1, port_ = 0;
};

// A listener that takes connections (the kernel accepts them) and never
// says a word: a gateway with nothing behind it.
class MuteListener {
public:
    MuteListener() { listener_ = bound_loopback(8, &port_); }
    ~MuteListener() {
        if (listener_ >= 0) close(listener_);
    }
    MuteListener(const MuteListener &) = delete;
    MuteListener &operator=(const MuteListener &) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1, port_ = 0;
};

}  // namespace tcptest

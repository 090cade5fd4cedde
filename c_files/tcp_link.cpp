#include "tcp_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_io.h"

namespace flowlink {

namespace {

// Keep-alive: the first probe after this much silence, then one every
// interval; the connection is given up after the count of unanswered ones.
constexpr int kKeepIdleS = 20, kKeepIntervalS = 5, kKeepCount = 3;

// A name server that does not answer would hold the resolver for its own
// timeouts; the lookup runs aside and is given up at the deadline.
struct Lookup {
    std::mutex m;
    std::condition_variable done_cv;
    bool done = false;
    int rc = EAI_AGAIN;
    addrinfo *list = nullptr;
    ~Lookup() {
        if (list) freeaddrinfo(list);
    }
};

int resolve(const char *host, int port, int64_t deadline, addrinfo **out) {
    auto lookup = std::make_shared<Lookup>();
    const std::string name = host;
    const std::string service = std::to_string(port);
    std::thread([lookup, name, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo *list = nullptr;
        const int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &list);
        std::lock_guard lock(lookup->m);
        lookup->rc = rc;
        lookup->list = list;
        lookup->done = true;
        lookup->done_cv.notify_all();
    }).detach();
    std::unique_lock lock(lookup->m);
    const int64_t left = std::max<int64_t>(deadline - monotonic_us(), 0);
    if (!lookup->done_cv.wait_for(lock, std::chrono::microseconds(left),
                                  [&] { return lookup->done; }))
        return kConnectTimedOut;
    if (lookup->rc != 0 || lookup->list == nullptr)
        return lookup->rc == EAI_SYSTEM || lookup->rc == EAI_MEMORY ? -1 : kNameNotFound;
    *out = lookup->list;
    lookup->list = nullptr;
    return 0;
}

int connect_error(int err) {
    switch (err) {
        case ECONNREFUSED:
            return kRefused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case EADDRNOTAVAIL:
            return kNoRoute;
        case ETIMEDOUT:
            return kConnectTimedOut;
        default:
            return -1;
    }
}

// A socket connected to one address by the deadline, or a result above.
int connect_one(const addrinfo *a, int64_t deadline, int *fd_out) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) return -1;
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    int err = rc == 0 ? 0 : errno;
    while (err == EINPROGRESS || err == EINTR) {
        const int64_t left = deadline - monotonic_us();
        if (left <= 0) {
            err = ETIMEDOUT;
            break;
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, int((left + 999) / 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            err = ready == 0 ? ETIMEDOUT : errno;
            break;
        }
        socklen_t len = sizeof err;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    }
    if (err != 0) {
        close(fd);
        return connect_error(err);
    }
    // Requests are a few bytes each: they go out at once, not after the ACK
    // of the last one.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
    *fd_out = fd;
    return 0;
}

}  // namespace

int tcp_connect(const char *host, int port, int64_t timeout_us) {
    if (host == nullptr || *host == '\0') return kNameNotFound;
    if (port <= 0 || port > 65535) return -1;
    const int64_t deadline = monotonic_us() + timeout_us;
    addrinfo *list = nullptr;
    if (const int rc = resolve(host, port, deadline, &list); rc != 0) return rc;
    // The first address's answer is the one to tell when none takes us.
    int result = -1;
    bool first = true;
    for (const addrinfo *a = list; a != nullptr; a = a->ai_next) {
        int fd = -1;
        const int rc = connect_one(a, deadline, &fd);
        if (rc == 0) {
            freeaddrinfo(list);
            return fd;
        }
        if (first || rc == kConnectTimedOut) result = rc;
        first = false;
        if (rc == kConnectTimedOut) break;
    }
    freeaddrinfo(list);
    return result;
}

bool discard_input(int fd) {
    uint8_t sink[256];
    for (;;) {
        const ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace flowlink

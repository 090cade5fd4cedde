// The connection to a gateway: the connect with a deadline of its own, and
// keep-alive so that a gateway or a NAT that drops an idle connection is
// noticed, and a NAT keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flowlink {

// Results of a TCP open beside 0 (open) and -1 (any other failure).
inline constexpr int kNameNotFound = -5;
inline constexpr int kRefused = -6;
inline constexpr int kNoRoute = -7;
inline constexpr int kConnectTimedOut = -8;

// The connect's deadline unless the caller sets one: longer than a gateway
// takes on a plant network, far shorter than the operating system's own
// minutes.
inline constexpr int64_t kConnectTimeoutUs = 3000000;

// Connects to host (a name, IPv4 or IPv6 address) at port within timeout_us,
// the name's resolution included. Returns a non-blocking socket, or one of
// the results above.
int tcp_connect(const char *host, int port, int64_t timeout_us);

// Drops what came in unasked (a late answer). False when the other side has
// closed the connection.
bool discard_input(int fd);

}  // namespace flowlink

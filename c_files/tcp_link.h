// The link over TCP: the connect with a deadline of its own, and the MBAP
// framing of the requests libmodbus does not know.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_reply.h"

namespace flowlink {

// Results of a TCP open beside 0 (open) and -1 (any other failure).
inline constexpr int kNameNotFound = -5;
inline constexpr int kRefused = -6;
inline constexpr int kNoRoute = -7;
inline constexpr int kConnectTimedOut = -8;

// Longer than a gateway takes on a plant network, far shorter than the
// operating system's own minutes.
inline constexpr int64_t kConnectTimeoutUs = 3000000;

// Connects to host (a name, IPv4 or IPv6 address) at port within timeout_us,
// the name's resolution included. Returns a non-blocking socket, or one of
// the results above.
int tcp_connect(const char *host, int port, int64_t timeout_us);

// Drops what came in unasked (a late answer). False when the other side has
// closed the connection.
bool discard_input(int fd);

// Sends an RTU frame as an MBAP request of transaction `tid` (its CRC
// dropped) and reads the reply into frame in RTU form (CRC added), at most
// capacity bytes. Returns its length, or -1 with errno as above.
int mbap_exchange(int fd, uint16_t tid, const uint8_t *request, size_t len,
                  const Timeouts &timeouts, uint8_t *frame, size_t capacity);

// Reads one MBAP reply for transaction `tid` on fd into adu (header
// included, at most capacity bytes). Returns its length, or -1 with errno as
// above; a reply of another transaction is refused (EMBBADDATA).
int mbap_receive(int fd, uint16_t tid, const Timeouts &timeouts, uint8_t *adu, size_t capacity);

// The RTU frame of an MBAP ADU: unit, PDU and the CRC. Returns its length.
size_t rtu_of_mbap(const uint8_t *adu, size_t len, uint8_t *out);
// The MBAP ADU of an RTU frame (its CRC dropped) for transaction `tid`.
size_t mbap_of_rtu(const uint8_t *frame, size_t len, uint16_t tid, uint8_t *out);

}  // namespace flowlink

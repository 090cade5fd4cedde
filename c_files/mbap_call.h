// Modbus TCP framing: the MBAP header (transaction, protocol 0, length,
// unit) in place of the RTU frame's CRC. Requests are built and replies
// checked in RTU form, so every kind of link shares one set of rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_io.h"

namespace flowlink {

inline constexpr size_t kMbapHeader = 7;  // with the unit

// The MBAP ADU of an RTU frame (its CRC dropped) for transaction `tid`.
size_t mbap_of_rtu(const uint8_t *frame, size_t len, uint16_t tid, uint8_t *out);
// The RTU frame of an MBAP ADU: unit, PDU and the CRC. Returns its length.
size_t rtu_of_mbap(const uint8_t *adu, size_t len, uint8_t *out);

// Sends an RTU request frame (CRC included) as transaction `tid` and reads
// the reply of that transaction; x shows both as they went. Replies of
// other transactions (late answers) are passed over. The whole reply must
// come within the response wait: a gateway may write its header and body
// apart, so no byte wait applies. The reply, in RTU form, goes to rtu (at
// least kFrameMax bytes). Returns its length, or -1 with errno: ETIMEDOUT
// nothing of ours in time, EMBBADDATA a protocol other than Modbus, a length
// that disagrees with the frame, another function; EMBBADSLAVE another
// unit; ECONNRESET the other side closed.
int mbap_exchange(int fd, uint16_t tid, const uint8_t *request, size_t len, int64_t response_us,
                  Exchange &x, uint8_t *rtu);

}  // namespace flowlink

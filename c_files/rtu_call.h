// Register and identification transactions in RTU frames on a byte stream:
// a serial port, or a socket to a device server that passes the frames on
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_reply.h"
#include "frame_io.h"

namespace flowlink {

// Sends an RTU request frame (CRC included) and reads the reply to it, from
// the same address and to the same function or its exception, into x.heard.
// Returns its length, or -1 with errno as libmodbus sets it: ETIMEDOUT
// silence or a reply cut short (x.heard_len tells which), EMBBADCRC,
// EMBBADDATA or EMBBADSLAVE a refused reply, ECONNRESET the other side
// closed.
int rtu_exchange(int fd, const uint8_t *request, size_t len, const Timeouts &timeouts, Exchange &x);

// The values of a register reply in RTU form that answers `request`:
// function 3 or 4 reads `count` registers into buf, 6 and 16 are answered
// by their echo. Returns `count` (1 for function 6) or -1 with errno
// EMBBADDATA, EMBBADEXC an exception code out of range, MODBUS_ENOBASE +
// code an exception.
int register_values(const uint8_t *request, const uint8_t *reply, int count, uint16_t *buf);

}  // namespace flowlink

// Register and identification transactions in RTU frames on a byte stream:
// a serial port, or a socket to a device server that passes the frames on
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_reply.h"

namespace flowlink {

// Sends an RTU request frame (CRC included) and reads the reply to it, from
// the same address and to the same function or its exception, into reply
// (at most capacity bytes). Returns its length, or -1 with errno as
// libmodbus sets it: ETIMEDOUT silence, EMBBADCRC, EMBBADDATA or
// EMBBADSLAVE a refused reply, ECONNRESET the other side closed.
int rtu_exchange(int fd, const uint8_t *request, size_t len, const Timeouts &timeouts,
                 uint8_t *reply, size_t capacity);

// One register transaction for its request frame: function 3 or 4 reads
// `count` registers into buf, 6 and 16 write. Returns `count` (1 for
// function 6) or -1 with errno as above, EMBBADEXC an exception code out of
// range, MODBUS_ENOBASE + code an exception.
int rtu_register_call(int fd, const uint8_t *request, size_t len, int count, uint16_t *buf,
                      const Timeouts &timeouts);

}  // namespace flowlink

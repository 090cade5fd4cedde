// Register and identification transactions in RTU frames on a byte stream:
// a serial port, or a socket to a device server that passes the frames on
// as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_reply.h"

namespace flowlink {

// One register transaction: function 3 or 4 reads `count` registers into
// buf, 6 writes buf[0], 16 writes `count` registers. Returns `count` (1 for
// function 6) or -1 with errno as libmodbus sets it: ETIMEDOUT silence,
// EMBBADCRC, EMBBADDATA, EMBBADEXC or EMBBADSLAVE a refused reply,
// MODBUS_ENOBASE + code an exception, ECONNRESET the other side closed.
int rtu_register_call(int fd, uint8_t address, uint8_t function, int reg, int count, uint16_t *buf,
                      const Timeouts &timeouts);

// The identification request (function 17). Copies the reply frame, at most
// capacity bytes, and returns the count; -1 with errno as above.
int rtu_identify(int fd, uint8_t address, const Timeouts &timeouts, uint8_t *answer,
                 size_t capacity);

}  // namespace flowlink

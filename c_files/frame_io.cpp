#include "frame_io.h"

namespace flowlink {

bool send_frame(int fd, const uint8_t *data, size_t len, int64_t timeout_us) {
    if (send_all(fd, data, len, timeout_us)) return true;
    if (!peer_gone(errno)) errno = ETIMEDOUT;
    return false;
}

bool peer_gone(int err) {
    return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ESHUTDOWN;
}

}  // namespace flowlink

// The link on a serial port: opened and set up by libmodbus, whose
// transactions it no longer runs (rtu_call.* frames them).
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <modbus.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link_state.h"

namespace {

using namespace flowlink;

constexpr int kOpen = 0;
constexpr int kFailed = -1;
constexpr int kNoAccess = -3;
constexpr int kWrongPort = -4;

// Rates libmodbus maps to a termios speed; anything else it would quietly
// replace by 9600.
constexpr int kBaudRates[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                              19200, 38400, 57600, 115200, 230400, 460800, 921600};

int port_error(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return kNoAccess;
        case ENOENT:
        case ENOTDIR:
        case ENOTTY:
        case ENXIO:
        case ENODEV:
        case ELOOP:
        case ENAMETOOLONG:
            return kWrongPort;
        default:
            return kFailed;
    }
}

// libmodbus reports every open failure alike; looking first gives the
// caller "no access" and "wrong port" apart.
int check_port(const char *path) {
    if (path == nullptr) return kWrongPort;
    struct stat st {};
    if (stat(path, &st) != 0) return port_error(errno);
    if (!S_ISCHR(st.st_mode)) return kWrongPort;
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return port_error(errno);
    const bool tty = isatty(fd) == 1;
    close(fd);
    return tty ? kOpen : kWrongPort;
}

bool supported_baud(int baud) {
    for (int rate : kBaudRates)
        if (rate == baud) return true;
    return false;
}

// USB adapters (FTDI) hold received bytes up to 16 ms before passing them
// on, which nearly doubles a transaction at 19200 baud. Drivers without the
// setting (a pty, most on-board ports) refuse, and nothing else changes.
void ask_low_latency(int fd) {
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &serial);
}

}  // namespace

extern "C" {

int build_server(int address, const char *port, int baud, char parity, uint32_t response_s,
                 uint32_t response_us, uint32_t byte_s, uint32_t byte_us) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Reopened where it was, the link stays out of step: the instrument may
    // still answer what was asked before. At another address it starts in
    // step, as answers from the old one are refused by their address.
    LineState line;
    if (g_link.ctx != nullptr && port != nullptr && g_link.where == port &&
        g_link.address == address)
        line = g_link.line;
    close_link();
    g_tcp.reconnect_due = false;
    g_tcp.peer_closed = false;
    const int checked = check_port(port);
    if (checked != kOpen) return checked;
    if (!supported_baud(baud) || !waits_valid(response_s, response_us, byte_us)) return kFailed;
    modbus_t *ctx = modbus_new_rtu(port, baud, parity, 8, 1);
    if (ctx == nullptr) return kFailed;
    if (modbus_set_slave(ctx, address) != 0) {
        modbus_free(ctx);
        return kFailed;
    }
    if (modbus_connect(ctx) != 0) {
        const int err = errno;
        modbus_free(ctx);
        return port_error(err);
    }
    // The program opens the port a second time for its identification
    // request, so it must not be held exclusively.
    ioctl(modbus_get_socket(ctx), TIOCNXCL);
    ask_low_latency(modbus_get_socket(ctx));
    g_link.ctx = ctx;
    g_link.where = port;
    g_link.address = address;
    g_link.line = line;
    g_link.timeouts = timeouts_of(response_s, response_us, byte_s, byte_us);
    return kOpen;
}

int close_connection(void) {
    ++g_closing;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        close_link();
        g_tcp.reconnect_due = false;
    }
    --g_closing;
    return 0;
}

}  // extern "C"

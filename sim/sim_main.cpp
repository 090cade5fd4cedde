// flowsim: a complete instrument on a pseudo-terminal, for trying the
// program without hardware. Prints the port to connect to and runs until
// Ctrl-C or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulator.h"

namespace {

void usage(FILE *to) {
    std::fprintf(
        to,
        "usage: flowsim [--baud N] [--speed N] [--address N] [--also N]... [--link-dir DIR]\n"
        "               [--tcp PORT [--tcp-framing rtu|mbap] [--tcp-bind ADDR]]\n"
        "  --baud N        answer as slowly as a line at N bit/s (default: at once)\n"
        "  --speed N       listen at N bit/s only, 1200-115200 (default: any speed);\n"
        "                  a write of 400002 moves it to the new speed\n"
        "  --address N     Modbus address of the instrument, 1-247 (default 1);\n"
        "                  a write of 400001 moves it to the new address\n"
        "  --also N        another instrument on the line at address N, serial\n"
        "                  number 20000 + N (may be given again)\n"
        "  --link-dir DIR  where to link ttyUSB<N> to the port (default /dev,\n"
        "                  empty: no link)\n"
        "  --tcp PORT      also answer on TCP port PORT, as a gateway would\n"
        "  --tcp-framing F rtu: RTU frames over TCP (default); mbap: Modbus TCP\n"
        "  --tcp-bind ADDR the address to listen at (default 127.0.0.1)\n"
        "Prints \"port: <path>\" and, when DIR is writable, links the first free\n"
        "DIR/ttyUSB<N> to it (\"also: <link>\"), removed again on exit.\n"
        "Ends on Ctrl-C or SIGTERM.\n");
}

bool number_arg(int argc, char **argv, int &i, long low, long high, long &out) {
    if (i + 1 >= argc) return false;
    char *end = nullptr;
    errno = 0;
    out = std::strtol(argv[++i], &end, 10);
    return errno == 0 && *end == '\0' && end != argv[i] && out >= low && out <= high;
}

// The program lists /dev/ttyUSB* only, so give the pty such a name too.
std::string link_usb_name(const std::string &port, const std::string &dir) {
    if (dir.empty() || access(dir.c_str(), W_OK) != 0) return {};
    for (int n = 0; n < 64; ++n) {
        const std::string link = dir + "/ttyUSB" + std::to_string(n);
        if (symlink(port.c_str(), link.c_str()) == 0) return link;
        if (errno != EEXIST) return {};
    }
    return {};
}

void unlink_if_ours(const std::string &link, const std::string &port) {
    char target[256];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, size_t(n)) == port) unlink(link.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    sim::Options options;
    long baud = 0;
    std::string link_dir = "/dev";
    long tcp_port = -1;
    sim::TcpFraming framing = sim::TcpFraming::Rtu;
    std::string tcp_bind = "127.0.0.1";
    std::vector<uint8_t> also;
    for (int i = 1; i < argc; ++i) {
        long value = 0;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(argv[i], "--baud") &&
                   number_arg(argc, argv, i, 1, 4000000, value)) {
            baud = value;
        } else if (!std::strcmp(argv[i], "--speed") &&
                   number_arg(argc, argv, i, 1, 115200, value) && sim::baud_code(int(value)) >= 0) {
            options.line_speed = int(value);
        } else if (!std::strcmp(argv[i], "--address") && number_arg(argc, argv, i, 1, 247, value)) {
            options.address = uint8_t(value);
        } else if (!std::strcmp(argv[i], "--also") && number_arg(argc, argv, i, 1, 247, value)) {
            also.push_back(uint8_t(value));
        } else if (!std::strcmp(argv[i], "--link-dir") && i + 1 < argc) {
            link_dir = argv[++i];
        } else if (!std::strcmp(argv[i], "--tcp") && number_arg(argc, argv, i, 0, 65535, value)) {
            tcp_port = value;
        } else if (!std::strcmp(argv[i], "--tcp-framing") && i + 1 < argc &&
                   (!std::strcmp(argv[i + 1], "rtu") || !std::strcmp(argv[i + 1], "mbap"))) {
            framing = !std::strcmp(argv[++i], "rtu") ? sim::TcpFraming::Rtu : sim::TcpFraming::Mbap;
        } else if (!std::strcmp(argv[i], "--tcp-bind") && i + 1 < argc) {
            tcp_bind = argv[++i];
        } else {
            usage(stderr);
            return 2;
        }
    }

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sim::Simulator simulator(options);
    simulator.set_baud(int(baud));
    for (uint8_t address : also) {
        if (!simulator.add_instrument(address)) {
            std::fprintf(stderr, "flowsim: an instrument answers at %d already\n", address);
            return 2;
        }
        simulator.choose(address);
        // "ДИС-7xxK зав.2NNNN" in cp1251: each instrument its own serial number.
        simulator.set_identification("\xc4\xc8\xd1-7xxK \xe7\xe0\xe2." +
                                     std::to_string(20000 + address));
    }
    simulator.choose(options.address);
    // A demo shows more with a few abnormal situations standing: no sound
    // signal in channel 3, the inertia time running in channel 4.
    simulator.set(316495, 0x0010);
    simulator.set(316496, 0x4000);
    if (tcp_port >= 0 && !simulator.listen_tcp(int(tcp_port), framing, tcp_bind)) {
        std::perror("flowsim: cannot listen on TCP");
        return 1;
    }
    if (!simulator.start()) {
        std::perror("flowsim: cannot open a pseudo-terminal");
        return 1;
    }
    const std::string port = simulator.port();
    std::printf("port: %s\n", port.c_str());
    const std::string link = link_usb_name(port, link_dir);
    if (!link.empty()) std::printf("also: %s\n", link.c_str());
    if (tcp_port >= 0)
        std::printf("tcp: %s %d (%s)\n", tcp_bind.c_str(), simulator.tcp_port(),
                    framing == sim::TcpFraming::Rtu ? "rtu" : "mbap");
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);

    if (!link.empty()) unlink_if_ours(link, port);
    simulator.stop();
    return 0;
}

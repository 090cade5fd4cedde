// flowmon-sim (built as flowsim too): a complete instrument on a pseudo-terminal, for trying the
// program without hardware. Prints the port to connect to and runs until
// Ctrl-C or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "simulator.h"

namespace {

// The options and whether each takes a value; --help lists them in this
// order, as the manual page does.
struct Option {
    // Spellings of one option are joined by ", ", the exact separator option_named() splits on.
    const char *name;
    const char *value;  // null: none
    const char *text;
};
// An entry makes an option known to well_formed() and usage(); main() still needs a branch for it,
// or an option with a value ends in the "неверное значение" message and exit code 2.
constexpr Option options_list[] = {
    {"--baud", "N", "Отвечать не быстрее линии N бит/с (по умолчанию сразу)."},
    {"--speed", "N",
     "Отвечать только на запросы на скорости N бит/с, 1200–115200 (по умолчанию на любой); "
     "запись 400002 переводит на новую скорость."},
    {"--address", "N",
     "Адрес прибора Modbus, 1–247 (по умолчанию 1); запись 400001 переводит на новый адрес."},
    {"--also", "N",
     "Ещё один прибор на линии с адресом N и заводским номером 20000 + N (можно повторять)."},
    {"--link-dir", "DIR",
     "Куда положить ссылку ttyUSB<N> на порт (по умолчанию /dev; пусто: без ссылки)."},
    {"--tcp", "PORT", "Отвечать ещё и на TCP-порту PORT, как шлюз (0: любой свободный)."},
    {"--tcp-framing", "F", "rtu: кадры RTU поверх TCP (по умолчанию); mbap: Modbus TCP."},
    {"--tcp-bind", "ADDR", "Адрес, на котором слушать (по умолчанию 127.0.0.1)."},
    {"-h, --help", nullptr, "Показать эту справку и выйти."},
};

// `argument` is one of the option's spellings ("-h, --help").
const Option *option_named(const char *argument) {
    for (const Option &o : options_list) {
        const std::string names = o.name;
        for (size_t at = 0;;) {
            const size_t comma = names.find(", ", at);
            // For the last spelling `comma` is npos, and compare() cuts the huge count to the end
            // of the string. In "-h, --help" the first pass compares 2 characters from 0, the
            // second takes the rest from 4.
            if (names.compare(at, comma - at, argument) == 0) return &o;
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
    }
    return nullptr;
}

// Characters, not bytes, of UTF-8 text.
size_t width(const std::string &text) {
    size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx and are skipped, so a character counts once, by
    // its lead byte: "бит" is 6 bytes and gives 3.
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

void usage(FILE *to) {
    std::fprintf(to,
                 "Запуск: flowmon-sim [параметры]\n"
                 "Имитатор расходомера АРВЕЛ ТК: ведомый Modbus RTU на псевдотерминале.\n"
                 "Печатает \"port: <путь>\" и, если в DIR можно писать, ссылку\n"
                 "DIR/ttyUSB<N> на него (\"also: <ссылка>\"), убираемую при выходе.\n"
                 "Завершается по Ctrl-C или SIGTERM.\n\nПараметры:\n");
    constexpr size_t column = 23, line = 79;
    for (const Option &o : options_list) {
        const std::string head =
            std::string(o.name) + (o.value ? std::string(" <") + o.value + ">" : std::string());
        // Two blanks, the 10 characters of "--baud <N>" and 21 - 10 = 11 blanks reach column 23. A
        // head of up to 20 characters keeps its text on the column; min() stops the unsigned
        // difference from wrapping for a longer one.
        std::string out =
            "  " + head + std::string(column - 2 - std::min(head.size(), column - 3), ' ');
        size_t used = column;
        // The text in words, wrapped under its column as Qt's --help does.
        std::string text = o.text;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(at, end - at);
            // `used > column` means the line already holds a word, so an overlong word does not
            // leave an empty line before it. At used = 70 a word of 8 characters fits (70 + 1 + 8
            // = 79), one of 9 wraps.
            if (used > column && used + 1 + width(word) > line) {
                out += "\n" + std::string(column, ' ');
                used = column;
            } else if (used > column) {
                out += ' ';
                ++used;
            }
            out += word;
            used += width(word);
            at = end + 1;
        }
        std::fprintf(to, "%s\n", out.c_str());
    }
}

// Names every option known and with its value, before any value is judged:
// --help then answers whatever the values are.
bool well_formed(int argc, char **argv, bool &help) {
    for (int i = 1; i < argc; ++i) {
        const Option *o = option_named(argv[i]);
        if (!o) {
            std::fprintf(stderr,
                         "flowmon-sim: неизвестный параметр %s\nСправка: flowmon-sim --help\n",
                         argv[i]);
            return false;
        }
        // Help is the one entry without a value, so null is taken as the request for it. The scan
        // goes on: "--help --foo" still fails on the unknown option.
        if (!o->value) {
            help = true;
        } else if (++i >= argc) {
            // `i` has already moved past the option, hence i - 1. Values are skipped unread, so in
            // "--baud --help" the second word is a value and asks for no help.
            std::fprintf(stderr, "flowmon-sim: у параметра %s нет значения\n", argv[i - 1]);
            return false;
        }
    }
    return true;
}

// Moves `i` onto the value and accepts a whole decimal number from low to high, both included.
// `out` is overwritten on failure too, so it counts only when the result is true.
bool number_arg(int argc, char **argv, int &i, long low, long high, long &out) {
    if (i + 1 >= argc) return false;
    char *end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success; a stale error would reject
    // a good number.
    errno = 0;
    out = std::strtol(argv[++i], &end, 10);
    return errno == 0 && *end == '\0' && end != argv[i] && out >= low && out <= high;
}

// The program lists /dev/ttyUSB* only, so give the pty such a name too.
std::string link_usb_name(const std::string &port, const std::string &dir) {
    if (dir.empty() || access(dir.c_str(), W_OK) != 0) return {};
    for (int n = 0; n < 64; ++n) {
        const std::string link = dir + "/ttyUSB" + std::to_string(n);
        // symlink() does not replace an existing name, so the node of a real adapter stays: with
        // ttyUSB0 taken, the link becomes ttyUSB1.
        if (symlink(port.c_str(), link.c_str()) == 0) return link;
        if (errno != EEXIST) return {};
    }
    return {};
}

void unlink_if_ours(const std::string &link, const std::string &port) {
    char target[256];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    // readlink() adds no terminator, so the length comes from `n`. A link that meanwhile points
    // elsewhere belongs to someone else and is left alone.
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
    bool help = false;
    if (!well_formed(argc, argv, help)) return 2;
    if (help) {
        usage(stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        // number_arg() moves `i`; the error message still finds the option through this copy.
        const int at = i;
        long value = 0;
        if (!std::strcmp(argv[i], "--baud") && number_arg(argc, argv, i, 1, 4000000, value)) {
            baud = value;
        } else if (!std::strcmp(argv[i], "--speed") &&
                   number_arg(argc, argv, i, 1, 115200, value) && sim::baud_code(int(value)) >= 0) {
            // baud_code() narrows the range to the listed speeds: 9600 has code 3 and passes, 9601
            // gives -1.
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
            std::fprintf(stderr, "flowmon-sim: неверное значение %s %s\n", argv[at],
                         at + 1 < argc ? argv[at + 1] : "");
            return 2;
        }
    }

    // Signals are taken by sigwait below; block them before any thread starts.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Threads started later inherit this mask. With the signals open in one of them, the default
    // action would end the process and leave the link behind.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    sim::Simulator simulator(options);
    simulator.set_baud(int(baud));
    for (uint8_t address : also) {
        if (!simulator.add_instrument(address)) {
            std::fprintf(stderr, "flowmon-sim: на адресе %d уже отвечает прибор\n", address);
            return 2;
        }
        // set_identification() acts on the chosen instrument, so the new one is chosen first.
        simulator.choose(address);
        // "ДИС-7xxK зав.2NNNN" in cp1251: each instrument its own serial number.
        simulator.set_identification("\xc4\xc8\xd1-7xxK \xe7\xe0\xe2." +
                                     std::to_string(20000 + address));
    }
    // Back to the instrument of --address, the one that gets the situations below.
    simulator.choose(options.address);
    // A demo shows more with a few abnormal situations standing: no sound
    // signal in channel 3, the inertia time running in channel 4.
    simulator.set(316495, 0x0010);
    simulator.set(316496, 0x4000);
    if (tcp_port >= 0 && !simulator.listen_tcp(int(tcp_port), framing, tcp_bind)) {
        std::fprintf(stderr, "flowmon-sim: не удалось слушать TCP: %s\n", std::strerror(errno));
        return 1;
    }
    if (!simulator.start()) {
        std::fprintf(stderr, "flowmon-sim: не удалось открыть псевдотерминал: %s\n",
                     std::strerror(errno));
        return 1;
    }
    const std::string port = simulator.port();
    std::printf("port: %s\n", port.c_str());
    const std::string link = link_usb_name(port, link_dir);
    if (!link.empty()) std::printf("also: %s\n", link.c_str());
    if (tcp_port >= 0)
        std::printf("tcp: %s %d (%s)\n", tcp_bind.c_str(), simulator.tcp_port(),
                    framing == sim::TcpFraming::Rtu ? "rtu" : "mbap");
    // Into a pipe stdout is fully buffered: without this a script waiting for the port line would
    // get nothing while sigwait() blocks.
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);

    // Removed while the port still exists, so the link does not dangle in between.
    if (!link.empty()) unlink_if_ours(link, port);
    simulator.stop();
    return 0;
}

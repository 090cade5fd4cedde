#include "core/identification.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/cp1251.h"

uint16_t crc16_generator_hex(const QByteArray &bytes) {
    uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

QByteArray identification_frame(int address) {
    QByteArray frame;
    frame.append(static_cast<char>(address & 0xFF));
    frame.append(char(0x11));
    const uint16_t crc = crc16_generator_hex(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// The text is bytes 3 to 20. A shorter answer is either cut off by the wait
// or a shorter frame, so its byte count tells where the CRC begins; an
// exception answer carries no text at all.
QString parse_answer(const QByteArray &answer) {
    constexpr qsizetype full = 24, text_end = 21;
    if (answer.size() < 3 || (uint8_t(answer[1]) & 0x80) != 0) return QString();
    qsizetype end = std::min(answer.size(), text_end);
    if (answer.size() < full) end = std::min<qsizetype>(end, 3 + uint8_t(answer[2]));
    return end > 3 ? from_cp1251(answer.mid(3, end - 3)) : QString();
}

namespace {

speed_t speed_of(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return B19200;
    }
}

// The same line settings the library uses, so opening a second descriptor
// changes nothing under it.
void configure(int fd, int baud) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&tio, speed_of(baud));
    cfsetospeed(&tio, speed_of(baud));
    tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

IdentificationResult request_identification(const QByteArray &port, int baud, int address,
                                            int64_t wait_us) {
    IdentificationResult result;
    const int fd = ::open(port.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return result;
    result.opened = true;
    configure(fd, baud);
    tcflush(fd, TCIFLUSH);

    const QByteArray frame = identification_frame(address);
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::microseconds(wait_us);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::write(fd, frame.constData() + sent, frame.size() - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (clock::now() >= deadline) break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }

    char buf[24];
    qsizetype got = 0;
    while (sent == frame.size() && got < 24) {
        const auto left_us =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now()).count();
        if (left_us <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, buf + got, 24 - got);
        if (n > 0) {
            got += n;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    result.answer = QByteArray(buf, got);
    ::close(fd);
    return result;
}

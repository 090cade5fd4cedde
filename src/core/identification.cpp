/*
 * Builds the Report Slave ID request, exchanges it with an instrument over a serial descriptor of
 * its own, and checks and decodes the answer. request_identification opens and configures the
 * port, sends the frame and collects bytes until the length the answer announces, or until one
 * deadline shared by sending and reading. It returns the raw bytes with the verdict of
 * answer_checked. parse_answer turns such bytes into text separately and repeats the frame check,
 * but not the address check.
 */
#include "core/identification.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/cp1251.h"

// The Modbus CRC-16, lowest bit first: start 0xFFFF, polynomial 0xA001. Empty input gives 0xFFFF.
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
    // Taken over the first two bytes before the CRC itself is appended. For address 1 it is
    // 0x2CC0, so the frame is 01 11 C0 2C.
    const uint16_t crc = crc16_generator_hex(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

namespace {

constexpr uint8_t report_slave_id = 0x11;
// Address, function, byte count in front; the CRC behind.
constexpr qsizetype frame_overhead = 5;
// Also the size of the read buffer: the byte count is one byte, so no announced length exceeds
// 260.
constexpr qsizetype longest_frame = 255 + frame_overhead;

// Function 17, as long as its byte count says, with a good CRC.
bool frame_whole(const QByteArray &answer) {
    // The size test must come first, as bytes 1 and 2 are read right after it.
    if (answer.size() < frame_overhead || uint8_t(answer[1]) != report_slave_id) return false;
    if (answer.size() != uint8_t(answer[2]) + frame_overhead) return false;
    const uint16_t crc = crc16_generator_hex(answer.left(answer.size() - 2));
    return uint8_t(answer[answer.size() - 2]) == (crc & 0xFF) &&
           uint8_t(answer[answer.size() - 1]) == (crc >> 8);
}

// The frame's length once its first bytes tell it; 0 before.
qsizetype expected_length(const char *bytes, qsizetype got) {
    // A set high bit marks an exception reply: address, function, code and CRC, 5 bytes. Byte 2 is
    // then no byte count, so this test precedes the next.
    if (got >= 2 && (uint8_t(bytes[1]) & 0x80) != 0) return frame_overhead;
    if (got >= 3) return uint8_t(bytes[2]) + frame_overhead;
    return 0;
}

}  // namespace

bool answer_checked(const QByteArray &answer, int address) {
    return !answer.isEmpty() && uint8_t(answer[0]) == uint8_t(address) && frame_whole(answer);
}

// The text is bytes 3 to 20 of the full 24-byte answer; a shorter one's
// data bytes all.
QString parse_answer(const QByteArray &answer) {
    constexpr qsizetype full = 24, text_end = 21;
    if (!frame_whole(answer)) return QString();
    // A 10-byte answer ends its text at 8 and gives bytes 3 to 7; one of 24 or more stops before
    // byte 21.
    const qsizetype end = answer.size() < full ? answer.size() - 2 : text_end;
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
    // CSIZE is a mask of several bits, so it is cleared before CS8 is set.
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
    // Drops bytes received earlier, which would otherwise be read as the start of this answer.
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

    char buf[longest_frame];
    qsizetype got = 0;
    // Until the frame is whole by its byte count, or the wait is over.
    for (qsizetype want = 3; sent == frame.size() && got < want;) {
        const auto left_us =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now()).count();
        if (left_us <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // Rounded up to whole milliseconds: 300 us left waits 1 ms, where 0 would make the loop
        // spin.
        const int r = ::poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, buf + got, size_t(want - got));
        if (n > 0) {
            got += n;
            // Before the length is known expected_length gives 0, and max keeps the goal at 3. A
            // byte count of 19 then raises it to 24.
            want = std::max(want, expected_length(buf, got));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    result.answer = QByteArray(buf, got);
    result.answered = answer_checked(result.answer, address);
    ::close(fd);
    return result;
}

// The identification request (Report Slave ID) that the program sends itself
// on the serial port right after the link opens.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

uint16_t crc16_generator_hex(const QByteArray &bytes);
// address, 0x11, CRC low, CRC high.
QByteArray identification_frame(int address);
// A whole answer from `address`: function 17, as many bytes as its byte
// count says, and a good CRC.
bool answer_checked(const QByteArray &answer, int address);
// Drops address, function and byte count in front and the last data byte and
// the CRC behind; a shorter answer gives all its data bytes. An answer that
// is not whole (function, byte count, CRC) gives "", as no answer does.
QString parse_answer(const QByteArray &answer);

struct IdentificationResult {
    bool opened = false;    // the port could be opened for the request
    QByteArray answer;      // as received; cut short when the wait ran out
    bool answered = false;  // answer_checked
};

// Opens `port` at `baud` 8N1 beside the library's own link, sends the frame
// and reads the answer, as long as its byte count says, within `wait_us`.
// The caller holds the link mutex.
IdentificationResult request_identification(const QByteArray &port, int baud, int address,
                                            int64_t wait_us);

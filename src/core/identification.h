// The identification request (Report Slave ID) that the program sends itself
// on the serial port right after the link opens.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

uint16_t crc16_generator_hex(const QByteArray &bytes);
// address, 0x11, CRC low, CRC high.
QByteArray identification_frame(int address);
// Drops address, function and byte count in front and the last data byte and
// the CRC behind. An answer of fewer than 24 bytes gives the data bytes that
// came, as many as its byte count says; an exception answer gives "".
QString parse_answer(const QByteArray &answer);

struct IdentificationResult {
    bool opened = false;  // the port could be opened for the request
    QByteArray answer;    // up to 24 bytes, fewer when the wait ran out
};

// Opens `port` at `baud` 8N1 beside the library's own link, sends the frame
// and reads up to 24 bytes within `wait_us`. The caller holds the link mutex.
IdentificationResult request_identification(const QByteArray &port, int baud, int address,
                                            int64_t wait_us);

// The serial ports an instrument can be on: USB adapters (ttyUSB*, ttyACM*),
// the built-in ports that really exist among ttyS*, and the adapters'
// stable names under serial/by-id.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace port_list {

struct Port {
    QByteArray path;  // the device's own bytes, opened as they are
    QString adapter;  // the adapter's name where by-id gives one
};

// Where the ports are looked for; a test points them at a folder of its own.
struct Roots {
    QByteArray dev = "/dev";
    QByteArray sys_tty = "/sys/class/tty";
};

// In the order shown: ttyUSB, ttyACM, ttyS by number, then by-id names.
std::vector<Port> scan(const Roots &roots = {});

// The adapter's name in a by-id entry, "usb-FTDI_FT232R_USB_UART_A5-if00-port0"
// -> "FTDI FT232R USB UART A5".
QString adapter_name(const QByteArray &by_id_name);

}  // namespace port_list

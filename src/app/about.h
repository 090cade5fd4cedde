// "О программе" and the program's answers on the terminal.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;
class Tab11;

namespace about {

// The box's text: version, licence, the versions of Qt and libmodbus and
// the device library's path.
QString text();
void show(QWidget *parent);

// What the command line asked for. Parsed before any window exists.
struct Command {
    bool done = false;  // answered on the terminal: exit with `exit_code`
    int exit_code = 0;
    QString port, address, speed;
    // A gateway: the kind of line, host, TCP port and the connect's wait.
    QString line, host, tcp_port, connect_wait;
    QString platform;  // Qt's platform plugin, "offscreen"
};
Command parse(const QStringList &arguments);
// Fills the connection fields the command line named; false (and why, on
// the terminal) when a value is not one the field takes.
bool fill(const Command &command, Tab11 *tab);

}  // namespace about

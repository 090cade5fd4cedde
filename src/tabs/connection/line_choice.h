// The kind of line on "Параметры программы": the serial port, or a gateway
// reached over TCP by host and port. Its rows sit in the connection's form
// and stand in for the serial port's and speed's rows while a TCP kind is
// chosen.
#pragma once

#include <QObject>

#include "line/link_open.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QWidget;

class LineChoice : public QObject {
    Q_OBJECT
public:
    // Adds the kind before `port_field`'s row and host and TCP port after
    // `speed_field`'s. Without `tcp` (a library that cannot) the serial
    // port alone is offered.
    LineChoice(QFormLayout *form, QWidget *port_field, QWidget *speed_field, bool tcp);

    LineKind kind() const;
    bool over_tcp() const { return kind() != LineKind::serial; }
    // Fills host, TCP port and the connect's deadline of `s`; the label's
    // text when they are refused.
    QString take(LinkSettings &s) const;

    void recall();
    void remember() const;

    QComboBox *kind_box = nullptr;
    QLineEdit *host = nullptr;
    QLineEdit *tcp_port = nullptr;
    QLineEdit *connect_wait = nullptr;  // seconds

private:
    void show_rows();
    QFormLayout *form_;
    QWidget *port_field_, *speed_field_;
};

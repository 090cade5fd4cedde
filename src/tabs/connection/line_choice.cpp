/*
 * Puts the choice of line into the connection's form and turns its fields into link settings. The
 * constructor inserts its rows around the port and speed rows; each change of kind then runs
 * show_rows, which swaps the serial rows for the TCP ones. The same acceptance checks guard take,
 * which fills the settings for a connect or a search, and recall and remember, which carry the
 * fields between runs, so a refused host, port or wait is neither used nor stored.
 */
#include "tabs/connection/line_choice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "core/checks.h"
#include "engine/remembered.h"

namespace {

const QString key_kind = QStringLiteral("connection/line_kind");
const QString key_host = QStringLiteral("connection/host");
const QString key_tcp_port = QStringLiteral("connection/tcp_port");
const QString key_connect_wait = QStringLiteral("connection/connect_wait");

// By LineKind.
const char *const kinds[] = {"COM-порт", "TCP: RTU поверх TCP", "Modbus TCP (шлюз)"};

// is_int goes first, as *to_int needs text that parses. 1 and 65535 pass, 0 and 65536 do not.
bool tcp_port_accepted(const QString &text) {
    return is_int(text) && *to_int(text) >= 1 && *to_int(text) <= 65535;
}

// Long enough for a gateway across a slow network, short enough that a
// host that is off does not hold the engineer for minutes.
bool connect_wait_accepted(const QString &text) {
    return is_float(text) && *to_float(text) >= 0.1 && *to_float(text) <= 60;
}

bool host_accepted(const QString &text) {
    return !text.trimmed().isEmpty();
}

int row_of(QFormLayout *form, QWidget *field) {
    int row = -1;
    QFormLayout::ItemRole role{};
    form->getWidgetPosition(field, &row, &role);
    return row;
}

}  // namespace

LineChoice::LineChoice(QFormLayout *form, QWidget *port_field, QWidget *speed_field, bool tcp)
    : QObject(form), form_(form), port_field_(port_field), speed_field_(speed_field) {
    QWidget *owner = form->parentWidget();
    kind_box = new QComboBox(owner);
    kind_box->setObjectName(QStringLiteral("line_kind"));
    for (int i = 0; i < (tcp ? 3 : 1); ++i) kind_box->addItem(QString::fromUtf8(kinds[i]));
    host = new QLineEdit(owner);
    host->setObjectName(QStringLiteral("tcp_host"));
    host->setPlaceholderText(QStringLiteral("имя или IP-адрес"));
    tcp_port = new QLineEdit(QStringLiteral("502"), owner);
    tcp_port->setObjectName(QStringLiteral("tcp_port"));
    connect_wait = new QLineEdit(QStringLiteral("3"), owner);
    connect_wait->setObjectName(QStringLiteral("tcp_connect_wait"));
    connect_wait->setToolTip(
        QStringLiteral("Сколько ждать соединения с узлом (вместе с поиском имени), с: 0,1–60"));
    form->insertRow(row_of(form, port_field), QStringLiteral("Линия"), kind_box);
    // Looked up only now, because the row inserted above has pushed the speed row down by one.
    // With port and speed at rows 1 and 2, the kind takes row 1, speed moves to 3 and the TCP rows
    // go in at 4, 5 and 6.
    const int after_speed = row_of(form, speed_field) + 1;
    form->insertRow(after_speed, QStringLiteral("Узел (шлюз)"), host);
    form->insertRow(after_speed + 1, QStringLiteral("TCP-порт"), tcp_port);
    form->insertRow(after_speed + 2, QStringLiteral("Ожидание соединения, с"), connect_wait);
    connect(kind_box, &QComboBox::currentIndexChanged, this, &LineChoice::show_rows);
    // The box took its first item before the signal was connected, so the rows need this one call
    // to match it.
    show_rows();
}

LineKind LineChoice::kind() const {
    return LineKind(std::max(0, kind_box->currentIndex()));
}

void LineChoice::show_rows() {
    const bool tcp = over_tcp();
    form_->setRowVisible(port_field_, !tcp);
    form_->setRowVisible(speed_field_, !tcp);
    form_->setRowVisible(host, tcp);
    form_->setRowVisible(tcp_port, tcp);
    form_->setRowVisible(connect_wait, tcp);
}

QString LineChoice::take(LinkSettings &s) const {
    // Set even when a field is refused below, so `s` is complete only if the returned text is
    // empty.
    s.kind = kind();
    if (!host_accepted(host->text())) return QStringLiteral("Узел не указан\n");
    if (!tcp_port_accepted(tcp_port->text())) return QStringLiteral("Неверно введен\nTCP-порт");
    if (!connect_wait_accepted(connect_wait->text()))
        return QStringLiteral("Неверно введено\nожидание соединения");
    s.host = host->text().trimmed().toUtf8();
    s.tcp_port = int(*to_int(tcp_port->text()));
    // Adding 0.5 before the cast rounds to the nearest millisecond: 0.1237 s gives 124.2, stored
    // as 124. The accepted range comes to 100..60000.
    s.connect_ms = uint32_t(*to_float(connect_wait->text()) * 1000 + 0.5);
    return {};
}

void LineChoice::recall() {
    host->setText(remembered::text(key_host, host->text(), host_accepted));
    tcp_port->setText(remembered::text(key_tcp_port, tcp_port->text(), tcp_port_accepted));
    connect_wait->setText(
        remembered::text(key_connect_wait, connect_wait->text(), connect_wait_accepted));
    // A kind this library cannot open is not offered, so not taken either.
    const int kind = remembered::integer(key_kind, 0, 0, kind_box->count() - 1);
    kind_box->setCurrentIndex(kind);
}

void LineChoice::remember() const {
    remembered::set(key_kind, kind_box->currentIndex());
    // A refused field is skipped, which leaves the value stored for it earlier in place.
    if (host_accepted(host->text())) remembered::set(key_host, host->text().trimmed());
    if (tcp_port_accepted(tcp_port->text())) remembered::set(key_tcp_port, tcp_port->text());
    if (connect_wait_accepted(connect_wait->text()))
        remembered::set(key_connect_wait, connect_wait->text());
}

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

// By LineKind.
const char *const kinds[] = {"COM-порт", "TCP: RTU поверх TCP", "Modbus TCP (шлюз)"};

bool tcp_port_accepted(const QString &text) {
    return is_int(text) && *to_int(text) >= 1 && *to_int(text) <= 65535;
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
    form->insertRow(row_of(form, port_field), QStringLiteral("Линия"), kind_box);
    const int after_speed = row_of(form, speed_field) + 1;
    form->insertRow(after_speed, QStringLiteral("Узел (шлюз)"), host);
    form->insertRow(after_speed + 1, QStringLiteral("TCP-порт"), tcp_port);
    connect(kind_box, &QComboBox::currentIndexChanged, this, &LineChoice::show_rows);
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
}

QString LineChoice::take(LinkSettings &s) const {
    s.kind = kind();
    if (!host_accepted(host->text())) return QStringLiteral("Узел не указан\n");
    if (!tcp_port_accepted(tcp_port->text())) return QStringLiteral("Неверно введен\nTCP-порт");
    s.host = host->text().trimmed().toUtf8();
    s.tcp_port = int(*to_int(tcp_port->text()));
    return {};
}

void LineChoice::recall() {
    host->setText(remembered::text(key_host, host->text(), host_accepted));
    tcp_port->setText(remembered::text(key_tcp_port, tcp_port->text(), tcp_port_accepted));
    // A kind this library cannot open is not offered, so not taken either.
    const int kind = remembered::integer(key_kind, 0, 0, kind_box->count() - 1);
    kind_box->setCurrentIndex(kind);
}

void LineChoice::remember() const {
    remembered::set(key_kind, kind_box->currentIndex());
    if (host_accepted(host->text())) remembered::set(key_host, host->text().trimmed());
    if (tcp_port_accepted(tcp_port->text())) remembered::set(key_tcp_port, tcp_port->text());
}

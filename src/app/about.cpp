/*
 * Composes the text of the about box and carries the terminal's options into the connection tab.
 * parse() comes first and needs no window: it either answers on the terminal and sets `done`, or
 * returns a Command with the values given. fill() then copies those into the widgets of an
 * existing tab. An empty string in Command stands for an option that was not given, and fill()
 * leaves such a field as it is.
 */
#include "app/about.h"

#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QtGlobal>
#include <cstdio>

#include "app/command_line.h"
#include "engine/dialogs.h"
#include "line/library_path.h"
#include "tabs/connection/line_choice.h"
#include "tabs/connection/program_params.h"

namespace about {

namespace {
const QString title = QStringLiteral("Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)");

// Converts to the encoding of the user's locale and adds no line end, so callers put their own
// into the text.
void say(FILE *to, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), to);
}
}  // namespace

QString text() {
    const std::string library = library_path::loaded();
    const std::string modbus = library_path::modbus_version();
    // All six values go into one arg() call, which replaces the markers in a single pass; a "%1"
    // inside the library's path would stay as it is.
    return QStringLiteral(
               "%1\nВерсия %2\n\nЛицензия: GNU GPL версии 3 или более поздней.\n\nQt %3 "
               "(собрана с %4)\nlibmodbus %5\nБиблиотека связи: %6")
        .arg(
            title, QStringLiteral(FLOW_VERSION), QString::fromLatin1(qVersion()),
            QStringLiteral(QT_VERSION_STR),
            modbus.empty() ? QStringLiteral("— версия неизвестна") : QString::fromStdString(modbus),
            library.empty() ? QStringLiteral("не загружена") : QString::fromStdString(library));
}

void show(QWidget *parent) {
    dialogs::information(QStringLiteral("О программе"), text(), parent);
}

namespace {

// A number (with a decimal point) within [low, high].
bool number_within(const QString &text, double low, double high) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value >= low && value <= high;
}

// A whole number within [low, high].
bool whole_within(const QString &text, int low, int high) {
    bool ok = false;
    // Text with a fraction, such as "12.5", does not convert, nor does a number too large for int;
    // both count as outside the range.
    const int value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

}  // namespace

// The checks run in a fixed order: unknown options, help, version, stray arguments, then ranges.
// The first that applies decides the answer, so help together with version prints the help alone.
Command parse(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(title);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию и выйти."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("COM-порт, например /dev/ttyUSB0."),
                                  QStringLiteral("порт"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Адрес прибора (1–247)."),
                                     QStringLiteral("адрес"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("Скорость обмена, бит/с (1200–115200)."),
                                   QStringLiteral("бит/с"));
    const QCommandLineOption line(
        QStringLiteral("line"),
        QStringLiteral("Линия: serial (COM-порт), rtu-tcp (RTU поверх TCP) "
                       "или modbus-tcp (шлюз Modbus TCP)."),
        QStringLiteral("вид"));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Узел (шлюз): имя или IP-адрес."),
                                  QStringLiteral("узел"));
    const QCommandLineOption tcp_port(QStringLiteral("tcp-port"),
                                      QStringLiteral("TCP-порт шлюза (1–65535)."),
                                      QStringLiteral("порт"));
    const QCommandLineOption connect_wait(
        QStringLiteral("connect-wait"),
        QStringLiteral("Ожидание соединения со шлюзом, с (0.1–60)."), QStringLiteral("с"));
    const QCommandLineOption platform(
        QStringLiteral("platform"),
        QStringLiteral("Платформа Qt, например offscreen (окно без экрана); "
                       "также в форме Qt: -platform."),
        QStringLiteral("платформа"));
    parser.addOptions(
        {help, version, port, address, speed, line, host, tcp_port, connect_wait, platform});
    // Qt's own spelling, with one dash; QApplication reads it from argv too.
    QStringList ours = arguments;
    // The parser reads a single dash as a row of one-letter options, so "-platform" would be taken
    // for -p, -l, -a and so on. Only the copy is changed.
    for (QString &argument : ours)
        if (argument == QLatin1String("-platform")) argument = QStringLiteral("--platform");
    Command c;
    // Prints the reason and returns a copy of the command marked as done with exit code 2, so a
    // check can end parse() in one statement.
    const auto refuse = [&c](const QString &why) {
        say(stderr, QStringLiteral("flowmon: %1\nСправка: flowmon --help\n").arg(why));
        c.done = true;
        c.exit_code = 2;
        return c;
    };
    // parse() leaves the answer to this function, whereas QCommandLineParser::process() would
    // print its own message and exit the program.
    if (!parser.parse(ours)) return refuse(command_line::refusal(parser, ours));
    if (parser.isSet(help)) {
        say(stdout, command_line::help(parser, QStringLiteral("flowmon")));
        c.done = true;
        return c;
    }
    if (parser.isSet(version)) {
        say(stdout, QStringLiteral("flowmon " FLOW_VERSION "\n"));
        c.done = true;
        return c;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("лишний аргумент %1").arg(parser.positionalArguments()[0]));
    // value() gives an empty string for an option that was not given, which is the sign fill()
    // goes by.
    c.port = parser.value(port);
    c.address = parser.value(address);
    c.speed = parser.value(speed);
    c.line = parser.value(line);
    c.host = parser.value(host);
    c.tcp_port = parser.value(tcp_port);
    c.connect_wait = parser.value(connect_wait);
    c.platform = parser.value(platform);
    // What the fields would refuse, before a window opens.
    if (parser.isSet(address) && !whole_within(c.address, 1, 247))
        return refuse(QStringLiteral("адрес %1 вне 1–247").arg(c.address));
    if (parser.isSet(tcp_port) && !whole_within(c.tcp_port, 1, 65535))
        return refuse(QStringLiteral("TCP-порт %1 вне 1–65535").arg(c.tcp_port));
    if (parser.isSet(connect_wait) && !number_within(c.connect_wait, 0.1, 60))
        return refuse(QStringLiteral("ожидание соединения %1 с вне 0.1–60").arg(c.connect_wait));
    return c;
}

// Works through the fields one after another and stops at the first refusal; fields set before
// that keep their new values.
bool fill(const Command &command, Tab11 *tab) {
    if (!command.speed.isEmpty()) {
        // findText() returns -1 for a speed that is not in the list. Checking first matters
        // because a box that is not editable ignores setCurrentText() with an unknown text, and
        // the old speed would stay unnoticed.
        if (tab->rate_choice->findText(command.speed) < 0) {
            say(stderr,
                QStringLiteral("flowmon: скорость %1 бит/с не из списка\n").arg(command.speed));
            return false;
        }
        tab->rate_choice->setCurrentText(command.speed);
    }
    if (!command.address.isEmpty()) tab->adress_device->setText(command.address);
    // Goes in as edited text, so a port missing from the list is accepted too; this needs the box
    // to be editable.
    if (!command.port.isEmpty()) tab->COM_port_choice->setEditText(command.port);
    if (!command.line.isEmpty()) {
        // The position in this array is the index in kind_box, so both must keep the same order:
        // "modbus-tcp" selects index 2.
        static const QString kinds[] = {QStringLiteral("serial"), QStringLiteral("rtu-tcp"),
                                        QStringLiteral("modbus-tcp")};
        int kind = -1;
        for (int i = 0; i < 3; ++i)
            if (command.line == kinds[i]) kind = i;
        // The second condition covers a box with fewer entries than the array, where the index
        // would select nothing.
        if (kind < 0 || kind >= tab->line->kind_box->count()) {
            say(stderr, QStringLiteral("flowmon: линия %1 не из списка\n").arg(command.line));
            return false;
        }
        tab->line->kind_box->setCurrentIndex(kind);
    }
    if (!command.host.isEmpty()) tab->line->host->setText(command.host);
    if (!command.tcp_port.isEmpty()) tab->line->tcp_port->setText(command.tcp_port);
    if (!command.connect_wait.isEmpty()) tab->line->connect_wait->setText(command.connect_wait);
    return true;
}

}  // namespace about

// The window, the mirroring of the link state and the connection tab,
// driven offscreen against the simulator.
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "core/identification.h"
#include "engine/channel_notebook.h"
#include "gui_fixture.h"
#include "hex_bytes.h"
#include "panel_probe.h"
#include "tabs/calibration/calibration.h"
#include "tabs/doser/doser.h"
#include "tabs/measure/measure.h"
#include "tabs/periphery/periphery.h"
#include "tabs/status/status.h"

namespace {

// The log comes back by value, so a test can index its list without later requests changing it.
std::vector<sim::Request> requests_of(const sim::Simulator &s) {
    return s.log();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like another plus
// _data is not a test: it fills the table, and its partner then runs once for each row. A new test
// therefore needs its slot here, and its table slot needs exactly the partner's name.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void observedValueSemantics();
    void identificationFrames_data();
    void identificationFrames();
    void parseAnswer_data();
    void parseAnswer();
    void timeSplitting_data();
    void timeSplitting();
    void windowLayout();
    void connectSequence();
    void inputChecks_data();
    void inputChecks();
    void acceptedInputs_data();
    void acceptedInputs();
    void connectFailures_data();
    void connectFailures();
    void connectKeepsWindowResponsive();
    void mirroringBothWays();
    void closeFromBarOnAnotherTab();
    void identificationReadIsBounded();
    void brokenIdentificationIsNoAnswer_data();
    void brokenIdentificationIsNoAnswer();
    void missingLibraryStopsStart();
    void portListRefreshesOnPress();
    void portNameThatIsNotUtf8Connects();
    void closingDuringWorkIsQuick_data();
    void closingDuringWorkIsQuick();
    void closingDuringWriteAsks_data();
    void closingDuringWriteAsks();
};

// The observer runs on each set from outside, but a set made inside the observer stores its text
// without starting the observer again. Without that guard this test would recurse without end.
void TestShell::observedValueSemantics() {
    ObservedText value(QStringLiteral("a"));
    int runs = 0;
    value.observe([&] {
        ++runs;
        value.set(QStringLiteral("inner"));  // must not re-enter
    });
    // The value still holds its initial "a", so this set changes nothing and yet must run the
    // observer. The nested set then leaves "inner" behind.
    value.set(QStringLiteral("a"));
    QCOMPARE(runs, 1);
    value.set(QStringLiteral("a"));  // an equal text runs it again
    QCOMPARE(runs, 2);
    // The outer set stores "a" before the observer runs, so the nested "inner" is the later write
    // and is the one that stays.
    QCOMPARE(value.get(), QStringLiteral("inner"));
}

// A request is four bytes: the address, function 17 (0x11) and the Modbus CRC with its low byte
// first. Address 247 gives F7 11 and then 87 8C. It is the highest address Modbus allows for a
// single device.
void TestShell::identificationFrames_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("address 1") << 1 << QByteArray::fromHex("0111C02C");
    QTest::newRow("address 247") << 247 << QByteArray::fromHex("F711878C");
    QTest::newRow("address 5") << 5 << QByteArray::fromHex("0511C2EC");
}

// Both sides are turned into hex, so a mismatch prints as readable digits.
void TestShell::identificationFrames() {
    QFETCH(int, address);
    QFETCH(QByteArray, frame);
    QCOMPARE(identification_frame(address).toHex(), frame.toHex());
}

// A full answer is 24 bytes: address, function 0x11, byte count 0x13 = 19, then 18 bytes of text
// and one last data byte, then two bytes of CRC. The text is read as cp1251, and the 19th data
// byte is left out of it.
void TestShell::parseAnswer_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    // The header announces 19 data bytes. The rows built from it stop before the frame is
    // complete.
    const QByteArray head = QByteArray::fromHex("011113");
    const QByteArray text = QByteArray("ABCDEFGHIJKLMNOPQR");
    QTest::newRow("cp1251 text") << QByteArray::fromHex(
                                        "011113c4c8d12d3778784b207a61762e3132333435ffa7a4")
                                 << QStringLiteral("ДИС-7xxK zav.12345");
    // The expected literal is split after \x02 because the C that follows is a hex digit and would
    // be taken into the escape. The 18 is the length: A, B, two control characters and the 14
    // letters C to P.
    QTest::newRow("control characters stay")
        << QByteArray::fromHex("01111341420102434445464748494a4b4c4d4e4f50ff6fe0")
        << QString::fromLatin1(
               "AB\x01\x02"
               "CDEFGHIJKLMNOP",
               18);
    // cp1251 assigns no character to 0x98, so U+FFFD takes its place and the 17 letters after it
    // keep their positions.
    QTest::newRow("0x98 has no character")
        << QByteArray::fromHex("0111139842434445464748494a4b4c4d4e4f505152ff7418")
        << QString(QChar(0xFFFD)) + QStringLiteral("BCDEFGHIJKLMNOPQR");
    QTest::newRow("short frame: data by its byte count, CRC dropped")
        << QByteArray::fromHex("0111054142434445abc3") << QStringLiteral("ABCDE");
    // With a count of 6 the 0xFF falls within the first 18 data bytes, so it counts as text and
    // reads as "я". In a full answer the same byte is the 19th and is dropped.
    QTest::newRow("short frame with its last data byte")
        << QByteArray::fromHex("0111064142434445fff1ff") << QStringLiteral("ABCDEя");
    QTest::newRow("short frame, no data") << QByteArray::fromHex("0111002c50") << QString();
    // Anything not whole is no answer: no byte of it reaches the text.
    QTest::newRow("bad CRC") << QByteArray::fromHex(
                                    "0111139842434445464748494a4b4c4d4e4f505152ff7419")
                             << QString();
    // A count of 0x14 = 20 calls for 3 + 20 + 2 = 25 bytes, and the frame has 24.
    QTest::newRow("byte count one more than the data")
        << QByteArray::fromHex("0111149842434445464748494a4b4c4d4e4f505152ffc1af") << QString();
    QTest::newRow("function 3") << QByteArray::fromHex(
                                       "0103139842434445464748494a4b4c4d4e4f505152ff456b")
                                << QString();
    QTest::newRow("cut short by the wait") << head + QByteArray("ABCDE") << QString();
    // These 21 bytes hold the whole text, but without a CRC nothing vouches for it, so the result
    // is still empty. The next row adds the last data byte and changes nothing.
    QTest::newRow("text whole, CRC missing") << head + text << QString();
    QTest::newRow("text and last data byte, CRC missing") << head + text + "\xFF" << QString();
    // An exception answer has the high bit of the function set, 0x11 + 0x80 = 0x91, followed by
    // one code byte and the CRC. It is a whole frame but carries no name.
    QTest::newRow("exception answer") << QByteArray::fromHex("0191018c50") << QString();
    QTest::newRow("exception answer, code 4, address 5")
        << QByteArray::fromHex("0591040d92") << QString();
    QTest::newRow("exception cut short") << QByteArray::fromHex("019101") << QString();
    QTest::newRow("header only") << head << QString();
    QTest::newRow("nothing came") << QByteArray() << QString();
}

void TestShell::parseAnswer() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QCOMPARE(parse_answer(answer), text);
}

// The values need the u suffix: Qt Test checks the type of each one against its column, and a
// plain 0 would be an int in a uint column.
void TestShell::timeSplitting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<uint>("micros");
    QTest::newRow("0.02") << "0.02" << 0u << 20000u;
    QTest::newRow("2.0") << "2.0" << 2u << 0u;
    // The double nearest to 1.005 lies slightly below it, so the fraction comes to 4999.99...
    // microseconds. The split cuts instead of rounding, which gives 4999.
    QTest::newRow("1.005") << "1.005" << 1u << 4999u;
    QTest::newRow("9.99") << "9.99" << 9u << 990000u;
}

void TestShell::timeSplitting() {
    QFETCH(QString, text);
    QFETCH(uint, seconds);
    QFETCH(uint, micros);
    const TimeSplit split = split_time(text.toDouble());
    QCOMPARE(split.seconds, seconds);
    QCOMPARE(split.micros, micros);
}

void TestShell::windowLayout() {
    GuiFixture f;
    MainWindow &w = *f.window;
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Монитор для расходомера АРВЕЛ ТК (исполнения ДИС-7xxK)"));
    // Resizable; at start as large as the screen allows with the frame
    // around it, up to 1250 x 760.
    QVERIFY(w.minimumSize() != w.maximumSize());
    // The difference between the outer and the inner size is what the window manager adds around
    // the window. The screen must have room for that as well.
    const QSize frame = w.frameGeometry().size() - w.size();
    // The comparison is retried because the final size may arrive through the event loop after the
    // window is shown. boundedTo takes the smaller value for width and height separately: a free
    // area of 1024 x 768 with no frame gives 1024 x 760.
    QTRY_COMPARE(w.size(), QSize(1250, 760).boundedTo(
                               QGuiApplication::primaryScreen()->availableSize() - frame));
    // The order matters as well as the titles, since other tests pick tabs by index: 1 is
    // "Периферия", 2 "Дозатор", 4 "Измерения", 5 "Состояние" and 6 "Калибровка". Moving a tab
    // means changing those numbers too.
    const QStringList titles = {
        "Параметры программы", "Периферия",    "Дозатор",      "Архивы",
        "Измерения",           "Состояние",    "Калибровка",   "Параметры",
        "Настройки сигнала",   "Сист. настр.", "Конфигурация", "База архивов"};
    QCOMPARE(w.notebook->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) QCOMPARE(w.notebook->tabText(i), titles[i]);
    // An & in a button's text marks its keyboard shortcut and is not displayed, so it is taken out
    // before comparing here and in the other tests.
    QCOMPARE(w.open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(w.status_channel->text(), QString());
    QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(f.tab()->adress_device->text(), QStringLiteral("1"));
    QCOMPARE(f.tab()->rate_choice->currentText(), QStringLiteral("19200"));
    QCOMPARE(f.tab()->bite_time->text(), QStringLiteral("0.02"));
    QCOMPARE(f.tab()->count_request->text(), QStringLiteral("1"));
    f.select_tab(4);
    // Choosing a tab must also publish its index in the shared config.
    QCOMPARE(config::tab_num.load(), 4);
}

// Follows one good connect from the requests on the line to the texts in the window, then the
// disconnect. The three registers get different values, so a value stored in the wrong config
// field would show.
void TestShell::connectSequence() {
    GuiFixture f;
    f.sim->set(300027, 3);
    f.sim->set(300028, 7);
    f.sim->set(400079, 1);
    // The name is given in cp1251, as the instrument sends it, and fills the 18 text bytes
    // exactly.
    f.sim->set_identification("\xC4\xC8\xD1-7xxK \xE7\xE0\xE2.00042");
    // Clearing the log just before the connect makes index 0 the first request of the connect
    // itself.
    f.sim->clear_log();
    QVERIFY(f.connect_from_tab());

    QCOMPARE(f.label(), QStringLiteral("Соединение\nустановлено"));
    QCOMPARE(config::device_num.load(), 1);
    QCOMPARE(config::number_channel.load(), 3);
    QCOMPARE(config::configuration_dev.load(), 7);
    QCOMPARE(config::configuration_device.load(), 1);
    QCOMPARE(config::flag_connction.load(), 1);
    QCOMPARE(f.tab()->answer_parsed, QStringLiteral("ДИС-7xxK зав.00042"));
    QCOMPARE(f.window->device_name->text(), QStringLiteral("ДИС-7xxK зав.00042"));
    QCOMPARE(f.window->status_channel->text(), QStringLiteral("Канал открыт"));
    QCOMPARE(f.window->open_close_channel->text().remove(u'&'), QStringLiteral("Разорвать"));

    const auto log = requests_of(*f.sim);
    // Pairs of function and register in the order they must go out. Function 3 reads the 4xxxxx
    // registers and function 4 the 3xxxxx ones; function 17 names no register, so its address is
    // logged as 0. Register 400079 is read twice, once after the identification and once at the
    // end.
    const std::vector<std::pair<int, int>> expected = {{3, 400001}, {4, 300027}, {17, 0},
                                                       {3, 400079}, {4, 300028}, {3, 400079}};
    // The sizes are compared first: QCOMPARE leaves the test on a mismatch, so the loop cannot run
    // past the end of expected.
    QCOMPARE(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        QCOMPARE(int(log[i].function), expected[i].first);
        QCOMPARE(log[i].address, expected[i].second);
    }
    QCOMPARE(hex(log[2].frame, ' '), QByteArray("01 11 c0 2c"));

    // The same button now closes the link. The return code goes to -1 and the name in the bar is
    // emptied, so nothing of the old connection stays on display.
    QVERIFY(f.click_link(f.tab()->chanel_connection));
    QCOMPARE(f.label(), QStringLiteral("Соединение\nразорвано"));
    QCOMPARE(config::return_code.load(), -1);
    QCOMPARE(f.window->status_channel->text(), QStringLiteral("Канал закрыт"));
    QCOMPARE(f.window->device_name->text(), QString());
    QCOMPARE(f.window->open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
}

// Each row spoils a single field and names the message for it; the other fields keep what the
// fixture gave them.
void TestShell::inputChecks_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString address = QStringLiteral("Неверно введен\nномер устройства");
    const QString wait = QStringLiteral("Неверно введено\nвремя ожидания ответа");
    const QString attempts = QStringLiteral("Неверно введено\nколичество повторов");
    const QString byte = QStringLiteral("Межбайтовый таймаут\n введен неверно");
    // The address must be a whole number from 0 to 247. Both ends pass in acceptedInputs_data,
    // while 256, -1 and "1.0" fail here.
    QTest::newRow("address 256") << "address"
                                 << "256" << address;
    QTest::newRow("address -1") << "address"
                                << "-1" << address;
    QTest::newRow("address x1") << "address"
                                << "x1" << address;
    QTest::newRow("address 1.0") << "address"
                                 << "1.0" << address;
    // Reserved by Modbus: no instrument can answer there.
    QTest::newRow("address 248") << "address"
                                 << "248" << address;
    QTest::newRow("address 255") << "address"
                                 << "255" << address;
    // The wait must stay below 10 s: 9.99 passes in acceptedInputs_data, and 10 is the first value
    // refused.
    QTest::newRow("wait 10") << "wait"
                             << "10" << wait;
    QTest::newRow("wait 0") << "wait"
                            << "0" << wait;
    QTest::newRow("wait nan") << "wait"
                              << "nan" << wait;
    QTest::newRow("wait text") << "wait"
                               << "abc" << wait;
    // Under a microsecond the wait would be 0 s 0 us, which the link refuses.
    QTest::newRow("wait 1e-7") << "wait"
                               << "1e-7" << wait;
    QTest::newRow("attempts 0") << "attempts"
                                << "0" << attempts;
    QTest::newRow("attempts 1.5") << "attempts"
                                  << "1.5" << attempts;
    QTest::newRow("attempts 11") << "attempts"
                                 << "11" << attempts;
    // 2^30 still fits a 32-bit int, so the text parses and the range check has to refuse it.
    QTest::newRow("attempts 2^30") << "attempts"
                                   << "1073741824" << attempts;
    QTest::newRow("byte 10") << "byte"
                             << "10" << byte;
    // Like "nan", "inf" parses as a number, so a successful conversion is not enough.
    QTest::newRow("byte inf") << "byte"
                              << "inf" << byte;
    // The empty text goes into the port box itself, so this is the case of no port chosen.
    QTest::newRow("no port") << "port"
                             << "" << QStringLiteral("Устройство не выбрано\n");
}

// A refused input must stop before the line is touched: submit returns false at once, the message
// is on the label, the log is empty and the button still offers to connect.
void TestShell::inputChecks() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    GuiFixture f;
    Tab11 *t = f.tab();
    if (field == "address") t->adress_device->setText(text);
    if (field == "wait") t->wait_response->setText(text);
    if (field == "attempts") t->count_request->setText(text);
    if (field == "byte") t->bite_time->setText(text);
    if (field == "port") t->COM_port_choice->setEditText(text);
    f.sim->clear_log();
    QVERIFY(!t->submit());
    QCOMPARE(f.label(), message);
    QVERIFY(f.sim->log().empty());
    QCOMPARE(t->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
}

// Boundary texts that pass their check: the procedure goes on to the line.
void TestShell::acceptedInputs_data() {
    // An empty frame column means that the link is expected to stay closed; acceptedInputs uses it
    // as that flag.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("device");  // the simulator's address
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("frame");  // the identification request, when one is sent
    const QString opened = QStringLiteral("Соединение\nустановлено");
    QTest::newRow("address 5") << "address"
                               << "5" << 5 << opened << QByteArray("05 11 c2 ec");
    // Past the address check, the line has the last word: 0 is the broadcast,
    // which nobody answers.
    const QString unanswered = QStringLiteral("Соединение\nне установлено");
    QTest::newRow("address 0") << "address"
                               << "0" << 1 << unanswered << QByteArray();
    // The simulator stays at address 1, so 247 passes the check and then gets no answer. The next
    // row moves the simulator to 247 and the same text connects.
    QTest::newRow("address 247 unanswered") << "address"
                                            << "247" << 1 << unanswered << QByteArray();
    QTest::newRow("address 247") << "address"
                                 << "247" << 247 << opened << QByteArray("f7 11 87 8c");
    QTest::newRow("wait 9.99") << "wait"
                               << "9.99" << 1 << opened << QByteArray("01 11 c0 2c");
    QTest::newRow("byte timeout 2.0") << "byte"
                                      << "2.0" << 1 << opened << QByteArray("01 11 c0 2c");
}

void TestShell::acceptedInputs() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, device);
    QFETCH(QString, message);
    QFETCH(QByteArray, frame);
    GuiFixture f;
    Tab11 *t = f.tab();
    f.sim->set_device_address(uint8_t(device));
    if (field == "address") t->adress_device->setText(text);
    if (field == "wait") t->wait_response->setText(text);
    if (field == "byte") t->bite_time->setText(text);
    f.sim->clear_log();
    // True means that the inputs passed and the work has begun, not that the link is open. The
    // outcome is known after wait_link.
    QVERIFY(t->submit());
    QVERIFY(f.wait_link());
    // "Разорвать" on the button is the sign of an open link, and it must appear exactly in the
    // rows that expect a frame.
    QCOMPARE(t->textvariable_connection.get() == QStringLiteral("Разорвать"), !frame.isEmpty());
    QCOMPARE(f.label(), message);
    // A failed connect has no identification request to compare and does not take over the
    // address, so the checks below do not apply.
    if (frame.isEmpty()) return;
    QCOMPARE(config::device_num.load(), device);
    QByteArray sent;
    for (const auto &r : f.sim->log())
        if (r.function == 17) sent = hex(r.frame, ' ');
    QCOMPARE(sent, frame);
}

// The probes column counts the reads of register 400001. Silence is retried, so 3 attempts give 3
// reads. A zero is an answer, so there is one read. With a port fault no request goes out at all.
void TestShell::connectFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("probes");
    QTest::addColumn<QString>("message");
    const QString unanswered = QStringLiteral("Соединение\nне установлено");
    QTest::newRow("silent instrument, 3 attempts") << "silent" << 3 << unanswered;
    QTest::newRow("register 400001 reads 0") << "zero" << 1 << unanswered;
    // The port's own fault is named, not taken for a silent instrument.
    QTest::newRow("wrong port") << "wrong" << 0 << QStringLiteral("Неверный номер порта\n");
    QTest::newRow("not a serial port") << "file" << 0 << QStringLiteral("Неверный номер порта\n");
    // Another program holds the device's lock (a collector, a terminal program).
    QTest::newRow("port locked") << "locked" << 0
                                 << QStringLiteral("Порт занят процессом %1 (sleep)");
}

void TestShell::connectFailures() {
    QFETCH(QString, kind);
    QFETCH(int, probes);
    QFETCH(QString, message);
    GuiFixture f;
    Tab11 *t = f.tab();
    t->count_request->setText(QStringLiteral("3"));
    // The config is shared by the whole test program, so the address to be kept is whatever an
    // earlier test left. It is noted here instead of assumed.
    const int device_before = config::device_num.load();
    t->adress_device->setText(QStringLiteral("7"));
    // The simulator moves to address 7 as well, so that a failure comes from the chosen fault and
    // not from a wrong address.
    f.sim->set_device_address(7);
    if (kind == "silent") f.sim->inject(sim::Fault::Silence, -1);
    if (kind == "zero") f.sim->set(400001, 0);
    if (kind == "wrong") t->COM_port_choice->setEditText(QStringLiteral("/dev/ttyUSB-none"));
    // /dev/null exists and can be opened, but it is not a terminal device. This differs from the
    // missing path above, though the message is the same.
    if (kind == "file") t->COM_port_choice->setEditText(QStringLiteral("/dev/null"));
    QTemporaryDir locks;
    QProcess holder;
    if (kind == "locked") {
        // The lock has to name a living process, and its program name appears in the message.
        // "sleep" provides both and outlasts the test.
        holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(holder.waitForStarted());
        // The lock file carries the device path below /dev with the slash turned into an
        // underscore: for /dev/pts/3 it is LCK..pts_3.
        QFile lock(locks.filePath(QStringLiteral("LCK..pts_") +
                                  QString::fromStdString(f.sim->port()).section('/', -1)));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The process id is written as text, right-aligned to ten characters, with a newline. For
        // 1234 that is six blanks and the digits.
        lock.write(QStringLiteral("%1\n").arg(holder.processId(), 10).toLatin1());
        lock.close();
        qputenv("FLOWMON_LOCK_DIR", QFile::encodeName(locks.path()));
        message = message.arg(holder.processId());
    }
    // Runs on each way out, including a failed check, since a variable left behind would point the
    // later tests at a deleted folder. In the rows without a lock there is nothing to unset.
    const auto unset = qScopeGuard([] { qunsetenv("FLOWMON_LOCK_DIR"); });
    f.sim->clear_log();
    QVERIFY(t->submit());
    QVERIFY(f.wait_link());
    QCOMPARE(f.label(), message);
    // The holder is stopped and waited for here, so that it does not sleep on for the rest of its
    // minute.
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished();
    }
    // A failed connect keeps the address of the last good one.
    QCOMPARE(config::device_num.load(), device_before);
    QCOMPARE(t->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(f.window->open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
    int seen = 0;
    for (const auto &r : f.sim->log()) seen += (r.function == 3 && r.address == 400001) ? 1 : 0;
    QCOMPARE(seen, probes);
}

// A silent instrument with 3 attempts of 1 s: the press returns at once,
// both connection buttons wait, and the event loop goes on meanwhile.
void TestShell::connectKeepsWindowResponsive() {
    GuiFixture f;
    Tab11 *t = f.tab();
    t->wait_response->setText(QStringLiteral("1.0"));
    t->count_request->setText(QStringLiteral("3"));
    f.sim->inject(sim::Fault::Silence, -1);
    int ticks = 0;
    QTimer timer;
    // The ticks are counted by the window's own event loop, so they stop whenever something blocks
    // it.
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    f.window->open_close_channel->click();
    // The press must return long before the 3 s of waiting are over. The two buttons are already
    // disabled then, so a second connect cannot start beside the first.
    QVERIFY(clock.elapsed() < 200);
    QVERIFY(!t->chanel_connection->isEnabled());
    QVERIFY(!f.window->open_close_channel->isEnabled());
    QVERIFY(f.wait_link());
    // Three waits of 1.0 s make 3000 ms; the 100 ms below that allow for timer tolerance. It also
    // shows that the attempts were really made.
    QVERIFY(clock.elapsed() >= 2900);
    // A 20 ms timer gives about 150 ticks in 3 s. Asking for 100 leaves room for a loaded machine
    // but not for a blocked loop.
    QVERIFY2(ticks >= 100, qPrintable(QString::number(ticks)));
    QCOMPARE(f.label(), QStringLiteral("Соединение\nне установлено"));
    QVERIFY(t->chanel_connection->isEnabled());
    QVERIFY(f.window->open_close_channel->isEnabled());
    QCOMPARE(f.window->open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
}

// Opens and closes from either button in turn. After each step both buttons must show the same
// state, whichever one was pressed.
void TestShell::mirroringBothWays() {
    GuiFixture f;
    MainWindow &w = *f.window;
    QVERIFY(f.click_link(w.open_close_channel));  // the bar's first action: submit, then open
    QCOMPARE(f.label(), QStringLiteral("Соединение\nустановлено"));
    QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Разорвать"));
    QCOMPARE(w.open_close_channel->text().remove(u'&'), QStringLiteral("Разорвать"));

    QVERIFY(f.click_link(w.open_close_channel));  // the bar closes
    QCOMPARE(f.label(), QStringLiteral("Соединение\nразорвано"));
    QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(w.status_channel->text(), QStringLiteral("Канал закрыт"));

    QVERIFY(f.click_link(w.open_close_channel));  // from now on the bar runs the tab's submit
    QCOMPARE(w.open_close_channel->text().remove(u'&'), QStringLiteral("Разорвать"));
    QVERIFY(f.click_link(f.tab()->chanel_connection));  // and the tab's button closes
    QCOMPARE(w.open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(config::return_code.load(), -1);

    // Writing the open text again refreshes the bar's entries.
    f.tab()->answer_parsed = QStringLiteral("again");
    // The link is closed at this point and stays so: writing the text alone makes the bar show an
    // open channel. The name has to be assigned first, because the bar picks it up during this
    // set.
    f.tab()->textvariable_connection.set(QStringLiteral("Разорвать"));
    QCOMPARE(w.status_channel->text(), QStringLiteral("Канал открыт"));
    QCOMPARE(w.device_name->text(), QStringLiteral("again"));
}

// The bar must be able to close the link while another tab is in front, and doing so must not
// switch tabs.
void TestShell::closeFromBarOnAnotherTab() {
    GuiFixture f;
    QVERIFY(f.connect_from_tab());
    f.select_tab(5);
    QVERIFY(f.click_link(f.window->open_close_channel));
    QCOMPARE(f.label(), QStringLiteral("Соединение\nразорвано"));
    QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(config::tab_num.load(), 5);
}

// Calls the identification request directly, without a window, against a simulator of its own. The
// last argument is the response wait in microseconds, so 500000 is half a second.
void TestShell::identificationReadIsBounded() {
    sim::Simulator s;
    QVERIFY(s.start());
    const QByteArray port = QByteArray::fromStdString(s.port());
    s.set_identification("ABCDEFGHIJKLMNOPQR");
    IdentificationResult full = request_identification(port, 19200, 1, 500000);
    QVERIFY(full.opened);
    // 3 header bytes, 19 data bytes and 2 bytes of CRC. The read can stop at this length without
    // waiting for the time to run out.
    QCOMPARE(full.answer.size(), 24);
    QVERIFY(full.answered);
    QCOMPARE(parse_answer(full.answer), QStringLiteral("ABCDEFGHIJKLMNOPQR"));

    s.inject(sim::Fault::Silence, 1);
    QElapsedTimer timer;
    timer.start();
    IdentificationResult silent = request_identification(port, 19200, 1, 300000);
    // An opened port and an answer are reported separately: silence leaves opened true and the
    // answer empty.
    QVERIFY(silent.opened);
    QVERIFY(silent.answer.isEmpty());
    QVERIFY2(timer.elapsed() < 2000, "the wait is bounded by the response wait");

    s.inject(sim::Fault::Partial, 1);
    IdentificationResult partial = request_identification(port, 19200, 1, 300000);
    // The bytes that did arrive are handed back, but answered stays false because the frame is not
    // whole.
    QVERIFY(partial.answer.size() > 0 && partial.answer.size() < 24);
    QVERIFY(!partial.answered);

    QVERIFY(!request_identification("/dev/ttyUSB-none", 19200, 1, 1000).opened);
    s.stop();
}

void TestShell::brokenIdentificationIsNoAnswer_data() {
    // The fault travels as an int because a column's type must be known to Qt's meta-type system,
    // which the enum would first have to be declared to.
    QTest::addColumn<int>("fault");
    QTest::newRow("bad CRC") << int(sim::Fault::BadCrc);
    QTest::newRow("byte count one more") << int(sim::Fault::BadCount);
    QTest::newRow("another address") << int(sim::Fault::WrongAddress);
    QTest::newRow("exception") << int(sim::Fault::Exception);
    QTest::newRow("silence") << int(sim::Fault::Silence);
}

// The connect goes on as with a silent instrument, and nothing of the
// broken answer reaches the name shown.
void TestShell::brokenIdentificationIsNoAnswer() {
    QFETCH(int, fault);
    GuiFixture f;
    f.sim->set_identification("\xC4\xC8\xD1-7xxK \xE7\xE0\xE2.00042");
    // The fault is tied to the identification request, so the register reads around it are
    // answered normally and the link can still open.
    f.sim->inject_identification(sim::Fault(fault));
    QVERIFY(f.connect_from_tab());
    QCOMPARE(f.label(), QStringLiteral("Соединение\nустановлено"));
    QCOMPARE(f.tab()->answer_parsed, QString());
    QCOMPARE(f.window->device_name->text(), QString());
    QCOMPARE(f.window->status_channel->text(), QStringLiteral("Канал открыт"));
}

// Copied alone into a folder and started from another, the program finds no
// library, neither in the working directory nor beside itself.
void TestShell::missingLibraryStopsStart() {
    // An installed copy would supply the library from its fixed path, and the program would start
    // instead of stopping.
    if (QFile::exists(QStringLiteral("/usr/lib/flowmon/c_files/main.so")))
        QSKIP("an installed flowmon would be found");
    QTemporaryDir empty, bin;
    const QString copy = bin.filePath(QStringLiteral("flowmon"));
    // The program is taken from the current directory, so the test has to be started where flowmon
    // was built. QFile::copy carries the permissions over, which keeps the copy executable.
    QVERIFY(QFile::copy(QDir::currentPath() + QStringLiteral("/flowmon"), copy));
    QProcess program;
    program.setWorkingDirectory(empty.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child needs a platform that works without a display; otherwise it could stop for that
    // reason and not for the missing library.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(copy);
    // A program that went on running would fail here after 20 s. The exit code and the path named
    // on stderr then show why it stopped.
    QVERIFY(program.waitForFinished(20000));
    QVERIFY(program.exitCode() != 0);
    QVERIFY(program.readAllStandardError().contains("./c_files/main.so"));
}

// A link with a serial port's name is put into /dev and removed again, and the list must follow at
// the next left press. The typed text must survive each refresh.
void TestShell::portListRefreshesOnPress() {
    GuiFixture f;
    const QByteArray link = "/dev/ttyUSBflowtest";
    ::unlink(link.constData());
    if (::symlink(f.sim->port().c_str(), link.constData()) != 0)
        QSKIP("needs a writable /dev (root)");
    QComboBox *ports = f.tab()->COM_port_choice;
    ports->setEditText(QStringLiteral("/dev/typed"));
    // A right press does not rebuild the list, so the new link is still missing from it.
    QTest::mousePress(ports, Qt::RightButton);
    QCOMPARE(ports->findText(QString::fromLatin1(link)), -1);
    // In an editable combo box the line edit is a widget of its own and receives the press itself,
    // so the refresh has to work from there as well as from the box.
    QTest::mousePress(ports->lineEdit(), Qt::LeftButton);  // the text part of the box
    QVERIFY(ports->findText(QString::fromLatin1(link)) >= 0);
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/typed"));
    ::unlink(link.constData());
    // This press opens the popup too, so it is closed again before the list is checked.
    QTest::mousePress(ports, Qt::LeftButton);  // the arrow part
    ports->hidePopup();
    QCOMPARE(ports->findText(QString::fromLatin1(link)), -1);
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/typed"));
}

// A listed port is opened by its own bytes, not by the text shown for them.
void TestShell::portNameThatIsNotUtf8Connects() {
    GuiFixture f;
    // The bytes FF and FE never occur in UTF-8, so the name cannot be recovered from the text
    // shown. The literal is split because the f of "flowtest" is a hex digit and would join the
    // escape.
    const QByteArray link =
        "/dev/ttyUSB\xff\xfe"
        "flowtest";
    ::unlink(link.constData());
    if (::symlink(f.sim->port().c_str(), link.constData()) != 0)
        QSKIP("needs a writable /dev (root)");
    QComboBox *ports = f.tab()->COM_port_choice;
    QTest::mousePress(ports->lineEdit(), Qt::LeftButton);
    int listed = -1;
    // The entry is found by the raw bytes kept as its item data, not by its text.
    for (int i = 0; i < ports->count(); ++i)
        if (ports->itemData(i).toByteArray() == link) listed = i;
    QVERIFY(listed >= 0);
    ports->setCurrentIndex(listed);
    // The result is kept and checked after the link is gone, so a failed connect does not leave
    // the link in /dev.
    const bool connected = f.connect_from_tab();
    ::unlink(link.constData());
    QVERIFY2(connected, qPrintable(f.tab()->answer_label->text()));
}

// Each row names a tab index and a register which that tab's work reads, so that its first
// appearance in the log shows a pass under way.
void TestShell::closingDuringWorkIsQuick_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("address");  // read at every pass
    QTest::newRow("measurements polling") << 4 << 349577;
    QTest::newRow("status polling") << 5 << 316493;
    QTest::newRow("doser polling") << 2 << 300023;
    QTest::newRow("zero calibration running") << 6 << 349473;
}

// A slow instrument, a tab at work: the window closes within about one
// transaction, not at the end of the pass.
void TestShell::closingDuringWorkIsQuick() {
    QFETCH(int, tab);
    QFETCH(int, address);
    constexpr int delay_ms = 250;
    ConnectedFixture f({}, tab);
    MainWindow *w = f.window.get();
    // The delay is set after the fixture has connected, so it slows the tab's work and not the
    // connect.
    f.sim->set_delay_ms(delay_ms);
    switch (tab) {
        case 2:
            w->dispenser_tab->startread();
            break;
        case 4:
            w->measure_tab->startread();
            break;
        case 5:
            w->status_tab->startstateread();
            break;
        case 6:
            w->calibration_tab->startcallibrationnull();
            break;
    }
    // Just after a pass began: the rest of it is several transactions.
    const auto seen = [&] {
        int n = 0;
        for (const auto &r : f.sim->log()) n += r.address == address;
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return seen() >= 1; }, 20000));
    // Closing the last window would otherwise make Qt quit the application that the remaining
    // tests still need.
    qApp->setQuitOnLastWindowClosed(false);
    QElapsedTimer clock;
    clock.start();
    w->close();
    // The time includes destroying the window, because that is where a background reader still at
    // work would hold things up.
    f.window.reset();
    const qint64 took = clock.elapsed();
    {
        // The link is shared between threads, so it is closed under its mutex. The window is
        // already gone, and the test has to close the link itself for the next row.
        std::lock_guard lock(link_mutex);
        config::c_program.close_connection();
    }
    // These flags live in the shared config and outlast the window. They are cleared so that the
    // next row does not start with work marked as running.
    for (auto *flag :
         {&config::flag_read_callibration, &config::flag_read_sensor, &config::flag_read_delay})
        *flag = 0;
    // The transaction on the line and the joining after it; the rest of a
    // status pass is four transactions, of a measurements pass dozens.
    const qint64 bound = delay_ms + 350;
    QVERIFY2(took < bound, qPrintable(QStringLiteral("%1 ms").arg(took)));
}

void TestShell::closingDuringWriteAsks_data() {
    QTest::addColumn<bool>("writing");
    QTest::addColumn<bool>("agree");  // the answer to the question
    QTest::addColumn<bool>("closes");
    QTest::newRow("no write: closes unasked") << false << false << true;
    QTest::newRow("write, Нет: stays and the group is written") << true << false << false;
    QTest::newRow("write, Да: closes") << true << true << true;
}

// A close while a group of fields is being written asks first; "Нет" keeps
// the window and the group goes out whole.
void TestShell::closingDuringWriteAsks() {
    QFETCH(bool, writing);
    QFETCH(bool, agree);
    QFETCH(bool, closes);
    ConnectedFixture f({}, 1);
    Tab1 *tab = f.window->peripheral_tab;
    tab->current_notebook->setCurrentIndex(1);
    QWidget *root = tab->current_notebook->currentWidget();
    // The form is busy while a read or a write runs, so its end is awaited through the event loop
    // with a limit of 20 s.
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return !tab->current_form().busy(); }, 20000);
    };
    // Read first: the write then sends what the instrument holds.
    probe::button(root, QStringLiteral("Прочитать"))->click();
    QVERIFY(settled());
    f.sim->clear_log();
    // Stands in for the user: a question gets the row's answer, and any other box is simply
    // confirmed.
    dialogs::set_answerer([agree](const dialogs::Shown &box) {
        return box.kind != dialogs::Kind::Question || agree;
    });
    if (writing) {
        // At 150 ms per transaction the five writes of the group take at least 750 ms, which
        // leaves time to close between the first and the last.
        f.sim->set_delay_ms(150);
        probe::button(root, QStringLiteral("Записать"))->click();
        // The close must come after the first write is in the log. Earlier, there might be no
        // write to ask about.
        QTRY_VERIFY_WITH_TIMEOUT(!probe::writes_of(*f.sim).isEmpty(), 10000);
    }
    qApp->setQuitOnLastWindowClosed(false);
    // close() returns false when the window refuses the close event, which is the outcome after
    // "Нет".
    QCOMPARE(f.window->close(), closes);
    const auto shown = dialogs::take_shown();
    if (writing) {
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Kind::Question);
        QCOMPARE(shown[0].text, QStringLiteral("Идёт запись в прибор. Если закрыть программу "
                                               "сейчас, часть значений группы не будет "
                                               "записана.\nЗакрыть программу?"));
    } else {
        // Without a write under way no box of any kind may appear.
        QVERIFY(shown.empty());
    }
    if (closes) return;
    QVERIFY(f.window->isVisible());
    QVERIFY(settled());
    QStringList written;
    // Each write is listed as register=value, and the part before the = is kept: the order and
    // completeness of the group count here, not the values.
    for (const QString &w : probe::writes_of(*f.sim)) written << w.section(u'=', 0, 0);
    // The whole group in the order it is sent. A missing register would mean that the refused
    // close had still cut the write short.
    QCOMPARE(written, (QStringList{"400364", "450265", "450269", "400368", "400366"}));
    QCOMPARE(dialogs::last_note(), QStringLiteral("Записано"));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"

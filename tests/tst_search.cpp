// "Поиск прибора" on the connection tab against a simulator started at
// another address and speed: what it finds, what it sends, how it stops.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>

#include "gui_fixture.h"
#include "hex_bytes.h"
#include "tab_requests.h"
#include "tabs/connection/search_panel.h"

namespace {

sim::Options at_17_57600() {
    sim::Options o;
    o.address = 17;
    o.line_speed = 57600;
    o.log_every_frame = true;  // every probe shows, also to other addresses
    return o;
}

struct Search : GuiFixture {
    Search() : GuiFixture(at_17_57600()) {}
    SearchPanel *panel() const { return tab()->search; }
    void range(int first, int last, const char *wait = "0.02") {
        panel()->first->setText(QString::number(first));
        panel()->last->setText(QString::number(last));
        panel()->wait->setText(QString::fromLatin1(wait));
    }
    bool run() {
        panel()->start_button->click();
        return wait_link();
    }
    QStringList rows() const {
        QStringList out;
        const QTableWidget *t = panel()->found_table;
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
            out << cells.join(u'|');
        }
        return out;
    }
    // Addresses of the frames that reached the line, in order, and whether
    // any of them was something else than a read or the identification.
    std::vector<int> probed(bool *only_reads) const {
        std::vector<int> out;
        *only_reads = true;
        for (const auto &r : sim->log()) {
            out.push_back(r.frame.at(0));
            if (r.function != 3 && r.function != 17) *only_reads = false;
        }
        return out;
    }
};

const QString kFound17 = QStringLiteral("17|57600|нет|ДИС-7xxK зав.12345");

// Buttons of other tabs that go to the instrument: tab, object name or text.
const std::pair<int, const char *> kDeviceButtons[] = {
    {1, "Записать"},     // periphery form
    {1, "Прочитать"},    // periphery form
    {9, "writeadress"},  // system settings
    {9, "writetime"},    // clock
    {10, "read_all"},    // configuration
};

// Each device button of another tab, pressed now, answers with one "Нет
// соединения" box (a confirmation before it is answered yes); what it
// said otherwise, joined.
QStringList press_device_buttons(GuiFixture &f) {
    QStringList wrong;
    const int shown_tab = f.window->notebook->currentIndex();
    for (const auto &[index, name] : kDeviceButtons) {
        f.select_tab(index);
        QPushButton *b = button_of(f.window->notebook->widget(index), QString::fromUtf8(name));
        if (!b) {
            wrong << QStringLiteral("%1: no button").arg(QString::fromUtf8(name));
            continue;
        }
        dialogs::take_shown();
        b->click();
        QStringList said;
        for (const auto &box : dialogs::take_shown())
            if (box.kind != dialogs::Kind::Question) said << box.text;
        if (said != QStringList{QStringLiteral("Нет соединения")})
            wrong << QStringLiteral("%1: %2").arg(QString::fromUtf8(name), said.join(u'/'));
    }
    f.select_tab(shown_tab);
    return wrong;
}

// No link, and every place that shows the link says so.
void verify_closed(GuiFixture &f) {
    QVERIFY(!config::link_open());
    QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(f.window->open_close_channel->text().remove(u'&'), QStringLiteral("Соединение"));
    QCOMPARE(f.window->status_channel->text(), QStringLiteral("Канал закрыт"));
    QCOMPARE(press_device_buttons(f), QStringList{});
}

}  // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void init() { GuiFixture::reset_state(); }

    // Over every speed the instrument is found exactly once, where it
    // listens; choosing it fills the fields and the connect then works.
    void findsItAtEverySpeed() {
        Search s;
        s.range(15, 19);
        s.panel()->all_speeds->setChecked(true);
        QVERIFY(s.run());
        QCOMPARE(s.rows(), QStringList{kFound17});
        QCOMPARE(s.panel()->state->text(), QStringLiteral("Найдено приборов: 1"));
        bool only_reads = false;
        const auto probed = s.probed(&only_reads);
        QVERIFY(only_reads);
        // It hears the probes at its own speed only, and the identification.
        QCOMPARE(probed, (std::vector<int>{15, 16, 17, 17, 18, 19}));
        QCOMPARE(config::return_code.load(), -1);  // the search leaves the link closed

        s.panel()->found_table->selectRow(0);
        QCOMPARE(s.tab()->adress_device->text(), QStringLiteral("17"));
        QCOMPARE(s.tab()->rate_choice->currentText(), QStringLiteral("57600"));
        QCOMPARE(s.tab()->COM_port_choice->currentText(), QString::fromStdString(s.sim->port()));
        QVERIFY(s.connect_from_tab());
        QCOMPARE(config::device_num.load(), 17);
        QCOMPARE(s.window->device_name->text(), QStringLiteral("ДИС-7xxK зав.12345"));
    }

    // At the chosen speed only; "Остановить на первом" ends at the first
    // found, and without it the search goes on to the end of the range.
    void chosenSpeedAndStopAtFirst_data() {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<std::vector<int>>("probed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("stop at first")
            << true << "57600" << std::vector<int>{15, 16, 17, 17} << QStringList{kFound17};
        QTest::newRow("goes on") << false << "57600" << std::vector<int>{15, 16, 17, 17, 18, 19}
                                 << QStringList{kFound17};
        QTest::newRow("another speed: nothing")
            << false << "19200" << std::vector<int>{} << QStringList{};
    }
    void chosenSpeedAndStopAtFirst() {
        QFETCH(bool, stop);
        QFETCH(QString, speed);
        QFETCH(std::vector<int>, probed);
        QFETCH(QStringList, rows);
        Search s;
        s.range(15, 19);
        s.tab()->rate_choice->setCurrentText(speed);
        s.panel()->stop_at_first->setChecked(stop);
        QVERIFY(s.run());
        bool only_reads = false;
        QCOMPARE(s.probed(&only_reads), probed);
        QVERIFY(only_reads);
        QCOMPARE(s.rows(), rows);
        if (rows.isEmpty()) QCOMPARE(s.panel()->state->text(), QStringLiteral("Прибор не найден"));
    }

    // "Отмена" ends the search within the probe under way, and the window
    // turns meanwhile: the progress shows the address and speed.
    void cancelStopsWithinOneTransaction() {
        Search s;
        s.range(1, 247, "0.05");
        s.tab()->rate_choice->setCurrentText(QStringLiteral("57600"));
        s.panel()->start_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.sim->log().size() >= 3, 10000);
        // The steps reach the window after the probes reach the line.
        QTRY_VERIFY_WITH_TIMEOUT(s.panel()->progress->value() >= 2, 5000);
        QVERIFY2(s.panel()->state->text().contains(QStringLiteral("бит/с\nосталось около")),
                 qPrintable(s.panel()->state->text()));
        QVERIFY(!s.panel()->start_button->isEnabled());
        QVERIFY(!s.tab()->chanel_connection->isEnabled());
        s.panel()->cancel_button->click();
        const size_t at_press = s.sim->log().size();
        QVERIFY(s.wait_link());
        const size_t at_end = s.sim->log().size();
        QVERIFY2(at_end <= at_press + 1,
                 qPrintable(QStringLiteral("%1 -> %2").arg(at_press).arg(at_end)));
        QTest::qWait(300);  // no probe comes after the end
        QCOMPARE(s.sim->log().size(), at_end);
        QVERIFY(s.panel()->state->text().startsWith(QStringLiteral("Поиск отменён")));
        QVERIFY(s.panel()->start_button->isEnabled());
        QVERIFY(s.tab()->chanel_connection->isEnabled());
    }

    // A connect nobody answered leaves no link; the search that follows owns
    // the port while it runs: a press on another tab meanwhile sends nothing,
    // and the search leaves the link closed and shown so.
    void searchOwnsThePort() {
        Search s;
        s.tab()->rate_choice->setCurrentText(QStringLiteral("57600"));
        QVERIFY(!s.connect_from_tab());  // address 1: the instrument is at 17
        QCOMPARE(s.label(), QStringLiteral("Соединение\nне установлено"));
        s.sim->clear_log();
        verify_closed(s);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(s.sim->log().size(), size_t(0));

        s.range(1, 247, "0.05");
        s.panel()->start_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(s.sim->log().size() >= 3, 10000);
        QVERIFY(s.tab()->link_busy());
        QCOMPARE(press_device_buttons(s), QStringList{});
        QVERIFY(s.tab()->link_busy());  // the presses came during the search
        s.panel()->cancel_button->click();
        QVERIFY(s.wait_link());
        // Only the search's probes went out, to consecutive addresses: a
        // read of one register at 400001.
        int expected = 1;
        for (const auto &r : s.sim->log()) {
            QCOMPARE(hex(r.frame).mid(2, 10), QByteArray("0300000001"));
            QCOMPARE(int(r.frame.at(0)), expected++);
        }
        s.sim->clear_log();
        verify_closed(s);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(s.sim->log().size(), size_t(0));
    }

    // Over all speeds the factory speed goes first, then the fastest down;
    // the time left is what the remaining probes may cost at their own
    // speeds, not what the ones before took on average.
    void speedOrderAndTimeLeft() {
        Search s;
        s.range(1, 20, "0.01");
        s.panel()->all_speeds->setChecked(true);
        QStringList shown;
        QObject::connect(s.panel()->progress, &QProgressBar::valueChanged,
                         [&] { shown << s.panel()->state->text(); });
        QVERIFY(s.run());
        QCOMPARE(s.rows(), QStringList{kFound17});
        QStringList speeds;
        for (const QString &text : shown) {
            const QString speed = text.section(u' ', 2, 2);
            if (text.startsWith(QStringLiteral("Адрес ")) && !speeds.contains(speed))
                speeds << speed;
        }
        QCOMPARE(speeds, (QStringList{"19200", "115200", "57600", "38400", "9600", "4800", "2400",
                                      "1200"}));
        // 19 probes at 19200 (0.0160 s each) and the 140 of the other
        // speeds, 5.49 s in all.
        QVERIFY(shown.contains(QStringLiteral("Адрес 2, 19200 бит/с\nосталось около 6 с")));
        // 20 probes at 1200 bit/s: the request's 8 bytes, 3.5 characters'
        // silence and the wait, 0.106 s each (an answer's first byte ends
        // the wait).
        QVERIFY(shown.contains(QStringLiteral("Адрес 1, 1200 бит/с\nосталось около 3 с")));
        QVERIFY(shown.contains(QStringLiteral("Адрес 11, 1200 бит/с\nосталось около 2 с")));
    }

    // A port that cannot be opened says so at once with the connect's text.
    void portThatCannotOpen_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("no such path") << "/nonexistent/ttyUSB9";
        QTest::newRow("no serial device") << "/dev/null";
    }
    void portThatCannotOpen() {
        QFETCH(QString, port);
        Search s;
        s.range(1, 247, "0.5");
        s.panel()->all_speeds->setChecked(true);
        s.tab()->COM_port_choice->setEditText(port);
        QElapsedTimer t;
        t.start();
        QVERIFY(s.run());
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(s.panel()->state->text(), QStringLiteral("Неверный номер порта\n"));
        QCOMPARE(s.panel()->found_table->rowCount(), 0);
        // The connect says the same.
        QVERIFY(!s.connect_from_tab());
        QCOMPARE(s.label(), QStringLiteral("Неверный номер порта\n"));
    }

    // Refused input and a search under a connection send nothing.
    void refusals_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("wait");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("says");
        const QString range = QStringLiteral("Неверно введен\nдиапазон адресов");
        QTest::newRow("first 0") << "0"
                                 << "5"
                                 << "0.1" << false << range;
        QTest::newRow("last 248") << "1"
                                  << "248"
                                  << "0.1" << false << range;
        QTest::newRow("reversed") << "9"
                                  << "5"
                                  << "0.1" << false << range;
        QTest::newRow("wait 0") << "1"
                                << "5"
                                << "0" << false << "Неверно введено\nвремя ожидания ответа";
        QTest::newRow("wait text") << "1"
                                   << "5"
                                   << "abc" << false << "Неверно введено\nвремя ожидания ответа";
        QTest::newRow("connected") << "1"
                                   << "5"
                                   << "0.1" << true << "Сначала разорвите\nсоединение";
    }
    void refusals() {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, wait);
        QFETCH(bool, connected);
        QFETCH(QString, says);
        Search s;
        if (connected) {
            s.tab()->adress_device->setText(QStringLiteral("17"));
            s.tab()->rate_choice->setCurrentText(QStringLiteral("57600"));
            QVERIFY(s.connect_from_tab());
        }
        s.sim->clear_log();
        s.panel()->first->setText(first);
        s.panel()->last->setText(last);
        s.panel()->wait->setText(wait);
        s.panel()->start_button->click();
        QVERIFY(!s.tab()->link_busy());
        QCOMPARE(s.panel()->state->text(), says);
        QVERIFY(s.sim->log().empty());
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"

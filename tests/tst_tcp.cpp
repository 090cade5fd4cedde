// The window over TCP against the simulator behind a loopback gateway, in
// both framings: the connect, the configuration's read of every setting and
// an archive read send what they send over the serial port and show the
// same; the search finds the instrument by its address alone, over one
// connection, waiting for a gateway's own answer; the connect's failures are
// told in time, within the engineer's connect wait; a gateway that closes the
// connection mid-archive is connected to again quietly, or, when it takes no
// other, ends the read with a message and keeps the rows read.
#include <QCheckBox>
#include <QTableView>
#include <QTableWidget>

#include "gui_fixture.h"
#include "line/traffic_log.h"
#include "line/traffic_text.h"
#include "tab_requests.h"
#include "tabs/archives/archive_model.h"
#include "tabs/archives/archives.h"
#include "tabs/configuration/configuration.h"
#include "tabs/connection/line_choice.h"
#include "tabs/connection/search_panel.h"
#include "tcp_fixture.h"

namespace {

constexpr int archives_index = 3;
constexpr int configuration_index = 10;
constexpr uint32_t t_1000 = 1675245600;  // 01/02/23 10:00:00

// Every request as the instrument saw it, function 17 and 65 included.
QStringList seen(const sim::Simulator &s) {
    QStringList out;
    for (const auto &r : s.log())
        out << QStringLiteral("%1:%2:%3")
                   .arg(r.function)
                   .arg(r.address)
                   .arg(QByteArray(reinterpret_cast<const char *>(r.frame.data()),
                                   qsizetype(r.frame.size()))
                            .toHex());
    return out;
}

struct Gateway : GuiFixture {
    explicit Gateway(sim::TcpFraming framing) {
        // The fixture's simulator, serving the loopback gateway too.
        sim->stop();
        if (!sim->listen_tcp(0, framing) || !sim->start()) qFatal("no TCP simulator");
        for (int n = 40; n <= 42; ++n)
            sim->set_archive_record(16, n, sim::ModeRecord{t_1000 + uint32_t(n), 1}.bytes());
    }
    LineChoice *line() const { return tab()->line; }
    void choose_serial() { line()->kind_box->setCurrentIndex(0); }
    void choose_tcp(int kind, int port, const QString &host = QStringLiteral("127.0.0.1")) {
        line()->kind_box->setCurrentIndex(kind);
        line()->host->setText(host);
        line()->tcp_port->setText(QString::number(port));
    }
    // Connects, runs `work` on the open link, closes; what the instrument
    // saw and what the window showed.
    struct Run {
        QStringList requests;
        QString label, identification, configuration_progress, archive_progress;
        int archive_rows = 0;
    };
    Run run() {
        Run r;
        sim->clear_log();
        if (!connect_from_tab()) return r;
        r.label = label();
        r.identification = tab()->answer_parsed;

        select_tab(configuration_index);
        TabConfiguration *config = window->configuration_tab;
        config->read_button->click();
        if (!QTest::qWaitFor([&] { return !config->busy(); }, 60000)) return r;
        r.configuration_progress = config->progress_text->text();

        select_tab(archives_index);
        Tab4 *archives = window->archives_tab;
        archives->archive_notebook->setCurrentIndex(int(SubTab::mode_change));
        archives->panel().first->setText(QStringLiteral("40"));
        archives->panel().count->setText(QStringLiteral("3"));
        archives->panel().read->click();
        if (!QTest::qWaitFor([&] { return !archives->reading(); }, 20000)) return r;
        QCoreApplication::processEvents();
        r.archive_rows = archives->panel().model->rowCount();
        r.archive_progress = archives->panel().progress->text();
        r.requests = seen(*sim);

        select_tab(0);
        click_link(tab()->chanel_connection);
        return r;
    }
};

}  // namespace

class TestTcp : public QObject {
    Q_OBJECT
private slots:
    void same_as_serial_data();
    void same_as_serial();
    void search_finds_by_address_data();
    void search_finds_by_address();
    void connect_failures_data();
    void connect_failures();
    void connect_wait_is_the_engineers();
    void closed_mid_archive_keeps_rows_data();
    void closed_mid_archive_keeps_rows();
    void library_without_tcp_offers_the_port_alone();
};

void TestTcp::same_as_serial_data() {
    QTest::addColumn<int>("framing");
    QTest::newRow("RTU поверх TCP") << int(sim::TcpFraming::Rtu);
    QTest::newRow("Modbus TCP") << int(sim::TcpFraming::Mbap);
}

void TestTcp::same_as_serial() {
    QFETCH(int, framing);
    Gateway g{sim::TcpFraming(framing)};
    g.choose_serial();
    const Gateway::Run serial = g.run();
    QCOMPARE(serial.label, QStringLiteral("Соединение\nустановлено"));
    QCOMPARE(serial.archive_rows, 3);

    g.choose_tcp(framing + 1, g.sim->tcp_port());
    const Gateway::Run tcp = g.run();
    QCOMPARE(tcp.label, serial.label);
    QCOMPARE(tcp.identification, QStringLiteral("ДИС-7xxK зав.12345"));
    QCOMPARE(tcp.identification, serial.identification);
    // The same requests in the same order: the identification, every
    // setting, the archive's records.
    QVERIFY(tcp.requests.size() > 100);
    QCOMPARE(tcp.requests, serial.requests);
    QCOMPARE(tcp.configuration_progress, serial.configuration_progress);
    QCOMPARE(tcp.archive_rows, 3);
    QCOMPARE(tcp.archive_progress, serial.archive_progress);
    QVERIFY(dialogs::take_shown().empty());
}

void TestTcp::search_finds_by_address_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("target_wait_ms");  // a Modbus TCP gateway's own wait; -1 none
    QTest::newRow("RTU поверх TCP") << int(sim::TcpFraming::Rtu) << -1;
    QTest::newRow("Modbus TCP") << int(sim::TcpFraming::Mbap) << -1;
    QTest::newRow("Modbus TCP, gateway waits 0.5 s") << int(sim::TcpFraming::Mbap) << 500;
}

void TestTcp::search_finds_by_address() {
    QFETCH(int, framing);
    QFETCH(int, target_wait_ms);
    Gateway g{sim::TcpFraming(framing)};
    g.sim->set_device_address(5);
    g.sim->answer_absent_units(target_wait_ms);
    g.choose_tcp(framing + 1, g.sim->tcp_port());
    g.tab()->wait_response->setText(QStringLiteral("1.0"));
    SearchPanel *search = g.tab()->search;
    search->first->setText(QStringLiteral("3"));
    search->last->setText(QStringLiteral("7"));
    search->wait->setText(QStringLiteral("0.05"));
    // No speeds to try behind a gateway, even when asked for all.
    search->all_speeds->setChecked(true);
    const int clients = g.sim->tcp_clients();
    QElapsedTimer timer;
    timer.start();
    search->start_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!search->running(), 20000);
    const qint64 took = timer.elapsed();
    QCOMPARE(search->found_table->rowCount(), 1);
    QCOMPARE(search->found_table->item(0, 0)->text(), QStringLiteral("5"));
    QCOMPARE(search->found_table->item(0, 1)->text(), QStringLiteral("—"));
    QCOMPARE(search->found_table->item(0, 3)->text(), QStringLiteral("ДИС-7xxK зав.12345"));
    // One connection for the whole search.
    QCOMPARE(g.sim->tcp_clients(), clients + 1);
    if (target_wait_ms > 0) {
        // Each of the four empty addresses waited for the gateway's answer,
        // and no longer.
        QVERIFY2(took >= 4 * target_wait_ms && took < 4 * 1000, qPrintable(QString::number(took)));
    }
    search->found_table->selectRow(0);
    QCOMPARE(g.tab()->adress_device->text(), QStringLiteral("5"));
    QCOMPARE(g.label(), QStringLiteral("Выбран прибор:\nадрес 5"));
    QVERIFY(g.connect_from_tab());
    // The instrument saw the probe and identification at its address only.
    QCOMPARE(g.sim->log().front().frame[0], uint8_t(5));
}

void TestTcp::connect_failures_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("which");  // 0 refusing port, 1 never connects, 2 never answers
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");  // the open's result in the traffic log
    QTest::newRow("refused") << "127.0.0.1" << 0 << "Соединение отвергнуто\nузлом"
                             << "не открыт: соединение отвергнуто (-6)";
    QTest::newRow("name not resolved") << "flowmeter.invalid" << 0 << "Имя узла\nне найдено"
                                       << "не открыт: имя узла не найдено (-5)";
    QTest::newRow("connect timed out") << "127.0.0.1" << 1 << "Узел не ответил\nна соединение"
                                       << "не открыт: узел не ответил (-8)";
    QTest::newRow("gateway silent") << "127.0.0.1" << 2 << "Соединение\nне установлено"
                                    << "успешно";
}

void TestTcp::connect_failures() {
    QFETCH(QString, host);
    QFETCH(int, which);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    tcptest::SilentListener never_connects;
    tcptest::MuteListener never_answers;
    const int port = which == 0   ? tcptest::refusing_port()
                     : which == 1 ? never_connects.port()
                                  : never_answers.port();
    QVERIFY(port > 0);
    Gateway g(sim::TcpFraming::Mbap);
    for (int kind : {1, 2}) {
        g.choose_tcp(kind, port, host);
        QElapsedTimer timer;
        timer.start();
        const uint64_t before = traffic::log().last_seq();
        QVERIFY(!g.connect_from_tab());
        QCOMPARE(g.label(), text);
        traffic::Entry open;
        QVERIFY(traffic::log().at(before + 1, open));
        QCOMPARE(open.op, traffic::Op::build_server_tcp);
        QCOMPARE(traffic::result_text(open), logged);
        // The connect's own limit, or the one response wait of 0.3 s.
        QVERIFY2(timer.elapsed() < 3500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(g.tab()->textvariable_connection.get(), QStringLiteral("Соединение"));
    }
}

// The connect's deadline is the engineer's: a host that never answers the
// connect is given up on within it, and a deadline out of range is refused
// before anything is tried.
void TestTcp::connect_wait_is_the_engineers() {
    tcptest::SilentListener never_connects;
    QVERIFY(never_connects.port() > 0);
    Gateway g(sim::TcpFraming::Mbap);
    g.choose_tcp(2, never_connects.port());
    g.line()->connect_wait->setText(QStringLiteral("0"));
    const uint64_t before = traffic::log().last_seq();
    QVERIFY(!g.connect_from_tab());
    QCOMPARE(g.label(), QStringLiteral("Неверно введено\nожидание соединения"));
    QCOMPARE(traffic::log().last_seq(), before);
    g.line()->connect_wait->setText(QStringLiteral("0.5"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!g.connect_from_tab());
    QCOMPARE(g.label(), QStringLiteral("Узел не ответил\nна соединение"));
    QVERIFY2(timer.elapsed() >= 450 && timer.elapsed() < 1500,
             qPrintable(QString::number(timer.elapsed())));
    // The open is logged as what it is, with the host and port.
    traffic::Entry open;
    QVERIFY(traffic::log().at(before + 1, open));
    QCOMPARE(traffic::cell_text(open, traffic::col_op),
             QStringLiteral("открытие линии: 127.0.0.1:%1, адрес 1").arg(never_connects.port()));
    QCOMPARE(traffic::cell_tip(open, traffic::col_op), QStringLiteral("build_server_tcp"));
    QCOMPARE(traffic::cell_text(open, traffic::col_address),
             QStringLiteral("127.0.0.1:%1, адрес 1").arg(never_connects.port()));
}

void TestTcp::closed_mid_archive_keeps_rows_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("takes_next");  // the gateway takes the connect that follows
    for (int framing : {int(sim::TcpFraming::Rtu), int(sim::TcpFraming::Mbap)}) {
        const char *name = framing == int(sim::TcpFraming::Rtu) ? "RTU поверх TCP" : "Modbus TCP";
        QTest::addRow("%s, connects again", name) << framing << true;
        QTest::addRow("%s, takes no other", name) << framing << false;
    }
}

void TestTcp::closed_mid_archive_keeps_rows() {
    QFETCH(int, framing);
    QFETCH(bool, takes_next);
    Gateway g{sim::TcpFraming(framing)};
    g.choose_tcp(framing + 1, g.sim->tcp_port());
    config::number_of_retries = 3;
    g.tab()->count_request->setText(QStringLiteral("3"));
    QVERIFY(g.connect_from_tab());
    g.select_tab(archives_index);
    Tab4 *archives = g.window->archives_tab;
    archives->archive_notebook->setCurrentIndex(int(SubTab::mode_change));
    archives->panel().first->setText(QStringLiteral("40"));
    archives->panel().count->setText(QStringLiteral("3"));
    g.sim->clear_log();
    dialogs::take_shown();
    const uint64_t before = traffic::log().last_seq();
    // The first record's answer goes out, the gateway drops the second.
    g.sim->hang_up_after(1, !takes_next);
    archives->panel().read->click();
    QTRY_VERIFY_WITH_TIMEOUT(!archives->reading(), 10000);
    // The link's own connect is in the log, with where it went.
    std::vector<traffic::Entry> reconnects;
    for (const traffic::Entry &e : traffic::log().since(before, 100))
        if (e.op == traffic::Op::reconnect) reconnects.push_back(e);
    QCOMPARE(reconnects.size(), size_t(1));
    QCOMPARE(traffic::cell_text(reconnects[0], traffic::col_address),
             QStringLiteral("127.0.0.1:%1").arg(g.sim->tcp_port()));
    QCOMPARE(traffic::cell_text(reconnects[0], traffic::col_op),
             QStringLiteral("повторное соединение: 127.0.0.1:%1").arg(g.sim->tcp_port()));
    if (takes_next) {
        // Quietly: every record read, no box, the link still open.
        QTRY_COMPARE(archives->panel().model->rowCount(), 3);
        QVERIFY(dialogs::take_shown().empty());
        QCOMPARE(config::return_code.load(), 0);
        QCOMPARE(traffic::result_text(reconnects[0]), QStringLiteral("успешно"));
        return;
    }
    QTRY_COMPARE(archives->panel().model->rowCount(), 1);
    const auto shown = dialogs::take_shown();
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].text, QStringLiteral("Соединение закрыто\nдругой стороной"));
    // Two requests reached the instrument; no attempt went after the close.
    QCOMPARE(g.sim->log().size(), size_t(2));
    QCOMPARE(config::return_code.load(), config::closed_by_peer);
    g.select_tab(0);
    QTRY_COMPARE(g.label(), QStringLiteral("Соединение закрыто\nдругой стороной"));
    QCOMPARE(g.tab()->textvariable_connection.get(), QStringLiteral("Соединение"));
    // And the engineer connects again as after any close.
    g.sim->hang_up_after(-1);
    QVERIFY(g.connect_from_tab());
}

void TestTcp::library_without_tcp_offers_the_port_alone() {
    {
        GuiFixture f({}, "./c_files_fixed/main.so");
        QCOMPARE(f.tab()->line->kind_box->count(), 1);
        QCOMPARE(f.tab()->line->kind_box->currentText(), QStringLiteral("COM-порт"));
        QVERIFY(f.tab()->line->host->isHidden());
        QVERIFY(f.connect_from_tab());
    }
    // The library stays loaded for the run: put the full one back.
    std::string why;
    QVERIFY(config::load_library(config::so_file, why));
}

QTEST_MAIN(TestTcp)
#include "tst_tcp.moc"

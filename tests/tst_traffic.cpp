// The traffic log against the simulator: every transaction, its result
// kind, the figures, the window with its filters, and the saved file.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>

#include "app/traffic_window.h"
#include "cp1251_oracle.h"
#include "gui_fixture.h"
#include "line/archive_read.h"
#include "line/link_open.h"
#include "line/traffic_text.h"
#include "tabs/measure/measure.h"
#include "traffic_common.h"

using traffic::Entry;
using traffic::Op;
using traffic::Result;

// Enum columns travel through QVariant in addColumn and QFETCH, so their types must be known to
// Qt's meta-type system. The macro has to stand at global scope, outside any namespace, and ahead
// of the first use of the type as a column.
Q_DECLARE_METATYPE(sim::Fault)
Q_DECLARE_METATYPE(traffic::Result)
Q_DECLARE_METATYPE(traffic::Op)

namespace {

// Channel 1 of a measurement pass: address and operation.
const std::vector<std::pair<int, Op>> channel1_pass = {
    {349577, Op::read_reg_entry_input},  {349553, Op::read_reg_entry_input},
    {332811, Op::read_discrete_input32}, {332813, Op::read_reg_entry_input},
    {332815, Op::read_discrete_input32}, {332817, Op::read_reg_entry_input},
    {349545, Op::read_reg_entry_input},  {349473, Op::read_reg_entry_input},
    {349481, Op::read_reg_entry_input},  {333001, Op::read_discrete_input64},
    {333017, Op::read_discrete_input64}, {316493, Op::read_discrete_input},
};

// Asks for what comes after the last sequence number but one, at most one entry, which leaves the
// newest. A cleared log gives a default Entry, since back() on an empty vector is undefined.
Entry last_entry() {
    const auto all = traffic::log().since(traffic::log().last_seq() - 1, 1);
    return all.empty() ? Entry{} : all.back();
}

}  // namespace

// Qt Test runs the private slots in the order declared, and a slot whose name ends in _data fills
// the rows for its namesake. Most tests go through the one process-wide traffic::log(), so they
// depend on the clearing in init(); the ring test makes a log of its own, and the CSV test needs
// none.
class TstTraffic : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any other slot. The settings path must be moved before the first QSettings
    // is made: init() clears the settings, and without the move it would clear those of the user
    // running the test.
    void initTestCase() {
        // Times in the saved file are local: fix the zone.
        qputenv("TZ", "UTC");
        // Makes the C library read TZ again after the change. The UTC times written out in
        // csv_bytes() rest on it.
        tzset();
        // The window remembers its filters: in a file of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
    }
    // Runs before every test and again before every data row. Clearing the log drops the entries
    // only: the figures and the sequence numbers carry on, so a test of figures has to call
    // reset_stats() itself.
    void init() {
        QSettings().clear();
        traffic::log().clear();
    }

    void connect_and_passes_match_the_request_log();
    void open_failure_has_its_code();
    void library_kinds_read_as_data();
    void library_kinds_read_as();
    void failures_have_their_kind_data();
    void failures_have_their_kind();
    void figures_after_known_faults();
    void window_filters_pause_clear();
    void window_saves_what_it_shows();
    void window_names_the_function_data();
    void window_names_the_function();
    void frames_whole_in_tips_and_copies();
    void csv_bytes();
    void ring_keeps_the_latest();

private:
    // Held as a member so that the directory lasts through all the tests; QTemporaryDir removes it
    // when the test object goes.
    QTemporaryDir settings_dir_;
};

void TstTraffic::connect_and_passes_match_the_request_log() {
    GuiFixture f(sim::Options{.channels = 1});
    // From here on the simulator counts only what this test sends, which the sums with 6 further
    // down need.
    f.sim->clear_log();
    QVERIFY(f.connect_from_tab());

    // Sequence number 0 lies before every entry, so this takes all the log holds, up to the limit
    // of 100.
    const auto connect = traffic::log().since(0, 100);
    // The open, then the probe, channel count, identification and
    // configuration, each once.
    const std::vector<std::pair<Op, int>> expected = {
        {Op::build_server, 1},
        {Op::read_discrete_output_type, 400001},
        {Op::read_discrete_input, 300027},
        {Op::identification, 1},
        {Op::read_discrete_output_type, 400079},
        {Op::read_discrete_input, 300028},
        {Op::read_discrete_output_type, 400079},
    };
    // Sizes go first: QCOMPARE leaves the function on a mismatch, so the loop below cannot index
    // past the end of either list.
    QCOMPARE(connect.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(connect[i].op, expected[i].first);
        QCOMPARE(connect[i].address, expected[i].second);
        QCOMPARE(connect[i].result, Result::ok);
        // QCOMPARE wants one type on both sides, hence the casts to int of the narrow fields here
        // and below.
        QCOMPARE(int(connect[i].tab), 0);
    }
    // Entry 3 is the identification: device address 01, function 11 in hex, which is 17, and two
    // bytes of CRC.
    QCOMPARE(traffic::hex_text(connect[3].request.data(), connect[3].request_len),
             QStringLiteral("01 11 C0 2C"));
    QCOMPARE(int(connect[3].reply_len), 24);
    // The probe's reply as the instrument sent it: address 1 in 400001.
    QCOMPARE(traffic::hex_text(connect[1].reply.data(), connect[1].reply_len).left(14),
             QStringLiteral("01 03 02 00 01"));

    // Entries carry the index of the main tab they were made for: 4 for the measurements here,
    // against 0 for the connect above.
    f.select_tab(4);
    Tab5 *tab = f.window->measure_tab;
    tab->start_read->click();
    // The connect left seven entries but only six requests, since the open itself sends nothing to
    // the device. The twelve on top are one full pass over channel 1.
    QVERIFY(QTest::qWaitFor([&] { return f.sim->log().size() >= 6 + 12; }, 10000));
    tab->poller().stop_button()->click();
    // The two logs may be compared only once the tab is idle; a transaction still under way could
    // be in one and not yet in the other.
    QVERIFY(QTest::qWaitFor([&] { return idle(tab); }, 10000));

    const auto entries = line_entries();
    compare_with_simulator(entries, f.sim->log(), true);
    // More than one pass may have run before the stop took hold, but each must be whole: 30
    // entries, for example, are the 6 of the connect and two passes of 12. Only the first pass is
    // then checked entry by entry.
    QCOMPARE((entries.size() - 6) % channel1_pass.size(), size_t(0));
    for (size_t i = 0; i < channel1_pass.size(); ++i) {
        const auto &e = entries[6 + i];
        QCOMPARE(e.address, channel1_pass[i].first);
        QCOMPARE(e.op, channel1_pass[i].second);
        QCOMPARE(int(e.tab), 4);
        QCOMPARE(e.result, Result::ok);
        QCOMPARE(int(e.attempt), 1);
        QVERIFY(e.reply_len > 0);
    }
}

// Opens a port that does not exist and follows the error from the label on the tab to the entry in
// the log, where the kind, the raw code and the text shown must agree.
void TstTraffic::open_failure_has_its_code() {
    GuiFixture f;
    f.tab()->COM_port_choice->setEditText(QStringLiteral("/dev/no-such-port"));
    QVERIFY(!f.connect_from_tab());
    QCOMPARE(f.label(), QStringLiteral("Неверный номер порта\n"));
    const auto all = traffic::log().since(0, 100);
    QVERIFY(!all.empty());
    QCOMPARE(all.front().op, Op::build_server);
    QCOMPARE(all.front().result, Result::wrong_port);
    QCOMPARE(all.front().result_code, -4);
    QCOMPARE(traffic::result_text(all.front()), QStringLiteral("неверный порт (-4)"));
    // The probe after it found no link: a failure, nothing on the line.
    QCOMPARE(all[1].op, Op::read_discrete_output_type);
    QCOMPARE(all[1].result, Result::failed);
    QCOMPARE(int(all[1].request_len), 0);
    QVERIFY(f.sim->log().empty());
}

// The kinds the library's observer reports, as the log keeps and shows them.
void TstTraffic::library_kinds_read_as_data() {
    // This is the raw number the library hands to the observer, not a value of Result. A number
    // the log does not know, such as 42 in the last row, has to end as a plain failure and not as
    // a success.
    QTest::addColumn<int>("kind");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("no answer") << 1 << Result::no_answer << QStringLiteral("нет ответа");
    QTest::newRow("bad CRC") << 2 << Result::bad_crc << QStringLiteral("ошибка CRC");
    QTest::newRow("bad reply") << 4 << Result::bad_reply << QStringLiteral("неверный ответ");
    QTest::newRow("failed") << 5 << Result::failed << QStringLiteral("сбой");
    QTest::newRow("line not quiet")
        << 6 << Result::line_busy << QStringLiteral("линия не затихла, не отправлено");
    QTest::newRow("connection closed")
        << 7 << Result::closed << QStringLiteral("соединение закрыто другой стороной");
    QTest::newRow("unknown kind") << 42 << Result::failed << QStringLiteral("сбой");
}

namespace {
using Observer = void (*)(void *, const uint8_t *, int, const uint8_t *, int, int, int);
// Holds the callback that attach_observer() registers, so the test can play the library and report
// any kind, even one the simulator cannot bring about.
Observer stand_in_observer = nullptr;
// Has the shape of the library's registration call. The context pointer is dropped, and the test
// passes null in its place when it calls the observer.
void stand_in_setter(Observer observer, void *) {
    stand_in_observer = observer;
}
}  // namespace

void TstTraffic::library_kinds_read_as() {
    QFETCH(int, kind);
    QFETCH(Result, result);
    QFETCH(QString, text);
    traffic::attach_observer(&stand_in_setter);
    QVERIFY(stand_in_observer);
    traffic::log().clear();
    {
        // The order matters: the recorder must exist before the observer is called, so that the
        // report has a transaction to belong to. The entry is read only after the block, when the
        // recorder is finished and gone.
        traffic::Recorder record(Op::read_discrete_input, 300027);
        stand_in_observer(nullptr, nullptr, 0, nullptr, 0, kind, 0);
        record.done(-1);
    }
    const Entry e = last_entry();
    QCOMPARE(e.result, result);
    QCOMPARE(traffic::result_text(e), text);
}

void TstTraffic::failures_have_their_kind_data() {
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<Result>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("silence") << sim::Fault::Silence << Result::no_answer << 0 << QString()
                             << QStringLiteral("нет ответа");
    // A refused reply is shown as it came.
    QTest::newRow("bad CRC") << sim::Fault::BadCrc << Result::bad_crc << 0
                             << QStringLiteral("01 04 02 00 04 B8 0C")
                             << QStringLiteral("ошибка CRC");
    // In the reply 84 is function 04 with its high bit set, the Modbus mark of a refusal, and the
    // 04 after it is the exception code expected in the entry.
    QTest::newRow("exception 4") << sim::Fault::Exception << Result::exception << 4
                                 << QStringLiteral("01 84 04 42 C3")
                                 << QStringLiteral("исключение 04");
    // Three bytes came and then nothing. The result is the same as for silence, but the bytes that
    // did arrive are kept in the entry.
    QTest::newRow("half an answer") << sim::Fault::Partial << Result::no_answer << 0
                                    << QStringLiteral("01 04 02") << QStringLiteral("нет ответа");
    // The frame starts with 02 where device 01 was asked, so it is turned down as a bad reply even
    // though the rest has the form of an answer.
    QTest::newRow("another device")
        << sim::Fault::WrongAddress << Result::bad_reply << 0
        << QStringLiteral("02 04 02 00 04 FC F3") << QStringLiteral("неверный ответ");
}

void TstTraffic::failures_have_their_kind() {
    QFETCH(sim::Fault, fault);
    QFETCH(Result, result);
    QFETCH(int, code);
    QFETCH(QString, reply);
    QFETCH(QString, text);
    ConnectedFixture f({}, 0);
    // The fixture is already connected, so the connect's own entries are dropped before the fault
    // is set.
    traffic::log().clear();
    f.sim->inject(fault);
    QVERIFY(!read_discrete_input(300027));
    const Entry e = last_entry();
    QCOMPARE(e.op, Op::read_discrete_input);
    QCOMPARE(e.address, 300027);
    QCOMPARE(e.result, result);
    QCOMPARE(int(e.exception_code), code);
    QCOMPARE(traffic::hex_text(e.reply.data(), e.reply_len), reply);
    QCOMPARE(traffic::result_text(e), text);
    // Register 300027 goes on the wire as its offset from 300001: 26, or 00 1A. Then come the
    // count 00 01 and the CRC 10 0D.
    QCOMPARE(traffic::hex_text(e.request.data(), e.request_len),
             QStringLiteral("01 04 00 1A 00 01 10 0D"));
    // A single request reached the simulator, so the failure belongs to one attempt and no repeat
    // hides behind it.
    QCOMPARE(f.sim->log().size(), size_t(1));
    QCOMPARE(f.sim->log()[0].address, 300027);
}

void TstTraffic::figures_after_known_faults() {
    ConnectedFixture f({}, 0);
    // The number counts attempts in all, not repeats after the first: three refusals in a row use
    // it up and the read fails with exactly three requests.
    config::number_of_retries = 3;
    // Connecting has already been counted; without the reset its requests would add to every sum
    // below.
    traffic::log().reset_stats();
    f.sim->inject(sim::Fault::Silence, 2);
    QVERIFY(read_discrete_input(300027));  // third attempt answers
    f.sim->inject(sim::Fault::BadCrc, 1);
    QVERIFY(read_discrete_input(300027));  // second attempt answers
    f.sim->inject(sim::Fault::Exception, 3);
    QVERIFY(!read_discrete_input(300027));  // refused three times
    for (int i = 0; i < 4; ++i) QVERIFY(read_discrete_input(300027));

    const traffic::Stats s = traffic::log().stats();
    // One term for each step above, in order: the silence, the bad CRC, the refusals and the four
    // clean reads. Every attempt counts as a request of its own.
    QCOMPARE(s.requests, uint64_t(3 + 2 + 3 + 4));
    QCOMPARE(s.failures(), uint64_t(2 + 1 + 3));
    QCOMPARE(s.by_result[size_t(Result::no_answer)], uint64_t(2));
    QCOMPARE(s.by_result[size_t(Result::bad_crc)], uint64_t(1));
    QCOMPARE(s.by_result[size_t(Result::exception)], uint64_t(3));
    // Only attempts after the first count: two after the silences, one after the bad CRC and two
    // of the three refusals. The clean reads add none.
    QCOMPARE(s.retries, uint64_t(2 + 1 + 2));
    QCOMPARE(f.sim->log().size(), size_t(12));
    // A silent attempt waits out the 0.3 s response wait.
    QVERIFY(s.round_trip_max_us >= 300000);
    QCOMPARE(s.baud, 19200);
    // Each clean exchange is 8 + 7 bytes, about 7.8 ms at 19200.
    QVERIFY(s.wire_ratio() > 0);

    f.window->show_link_stats();
    // The comparison stops after the repeats, because the figures behind them are not the same
    // from run to run.
    QVERIFY(f.window->link_stats->text().startsWith(QStringLiteral(
        "Запр. 12 | сбоев 6 (нет отв. 2, CRC 1, искл. 3, отв. 0, пр. 0) | повт. 5 | ")));
    QVERIFY(f.window->stats_reset->isVisible());
    f.window->stats_reset->click();
    // The label is not refreshed by hand this time: the click itself has to show the zeros.
    QVERIFY(f.window->link_stats->text().startsWith(QStringLiteral("Запр. 0 | сбоев 0")));

    // Closed, the bar shows no figures.
    QVERIFY(f.click_link(f.window->open_close_channel));
    f.window->show_link_stats();
    QCOMPARE(f.window->link_stats->text(), QString());
    QVERIFY(!f.window->stats_reset->isVisible());
}

void TstTraffic::window_filters_pause_clear() {
    ConnectedFixture f({}, 1);
    traffic::log().clear();
    f.sim->inject(sim::Fault::Silence, 1);
    QVERIFY(!read_discrete_input(300027));
    {
        // While this object lives, transactions made here are logged under tab 4; the block ends
        // it. The window thus gets three rows of that tab and one failure from outside it, which
        // the filters below must tell apart.
        const traffic::Origin measure(4);
        for (int i = 0; i < 3; ++i) QVERIFY(read_discrete_input(300027));
    }

    f.window->traffic_button->click();
    TrafficWindow *w = f.window->traffic_window;
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Журнал обмена"));
    QCOMPARE(w->view->model()->rowCount(), 4);
    QCOMPARE(w->view->model()->index(0, traffic::col_result).data().toString(),
             QStringLiteral("нет ответа"));
    QVERIFY(w->stats->text().startsWith(QStringLiteral("Запросов: ")));

    w->errors_only->setChecked(true);
    QCOMPARE(w->view->model()->rowCount(), 1);
    w->errors_only->setChecked(false);
    w->tab_filter->setCurrentIndex(w->tab_filter->findText(QStringLiteral("Измерения")));
    QCOMPARE(w->view->model()->rowCount(), 3);
    QCOMPARE(w->view->model()->index(0, traffic::col_tab).data().toString(),
             QStringLiteral("Измерения"));
    // Item 0 stands for no tab filter, so the row counts that follow take in all the entries
    // again.
    w->tab_filter->setCurrentIndex(0);

    // Paused, the window takes nothing; resumed, it takes what came since.
    w->pause->click();
    QVERIFY(read_discrete_input(300027));
    // Fetching by hand shows that the pause holds the row back, and not merely that the next
    // refresh has yet to come.
    w->fetch();
    QCOMPARE(w->view->model()->rowCount(), 4);
    w->pause->click();
    // No fetch is called here: the click that resumes has to bring the missed row in by itself.
    QCOMPARE(w->view->model()->rowCount(), 5);

    w->clear_button->click();
    QCOMPARE(w->view->model()->rowCount(), 0);
    QVERIFY(read_discrete_input(300027));
    // This row must arrive through the window's own refresh, so the test waits for it instead of
    // calling fetch().
    QTRY_COMPARE(w->view->model()->rowCount(), 1);
    w->hide();
}

void TstTraffic::window_saves_what_it_shows() {
    ConnectedFixture f({}, 0);
    traffic::log().clear();
    f.sim->inject(sim::Fault::Exception, 1);
    QVERIFY(!read_discrete_input(300027));
    QVERIFY(read_discrete_input(300027));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("журнал"));
    // Answers in place of the file dialog. The lambda refers to the local path, so it has to be
    // taken out again before this function ends. The name is given without an extension, and the
    // file is looked for below with .csv added.
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    f.window->traffic_button->click();
    TrafficWindow *w = f.window->traffic_window;
    w->errors_only->setChecked(true);
    w->save_button->click();
    // The button is off while the file is being written, so its return is the sign that the file
    // can be read.
    QTRY_VERIFY(w->save_button->isEnabled());
    dialogs::set_save_answerer({});
    QCOMPARE(dialogs::last_note(), QStringLiteral("Журнал сохранен"));

    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 3);  // header, the one failure, and after the last CR LF nothing
    QCOMPARE(lines[0],
             cp1251_of(QStringLiteral("Время;Вкладка;Операция;Адрес;Значения;Результат;Отклик, "
                                      "мс;Попытка;Запрос;Ответ;Вызов библиотеки\r")));
    // The two semicolons in front are the end of the time and an empty tab cell. The time and the
    // response time differ from run to run, so only the parts around them are compared.
    QVERIFY(lines[1].contains(cp1251_of(
        QStringLiteral(";;04 Чтение входных регистров: 300027, 1 рег.;300027;;исключение 04;"))));
    QVERIFY(lines[1].endsWith(";1;01 04 00 1A 00 01 10 0D;01 84 04 42 C3;read_discrete_input\r"));
    QCOMPARE(lines[2], QByteArray());
    w->hide();
}

// Every kind of call the program makes, through the library to the
// simulator, as the window names it; the library call in the cell's tip.
// Calls: 0 the connect alone, 1 four input registers, 2 one register
// written, 3 two registers written, 4 an archive record, 5 the close.
void TstTraffic::window_names_the_function_data() {
    // Chooses what window_names_the_function() does after connecting. Several rows share call 0
    // because the connect alone already makes an open, both kinds of register read and an
    // identification.
    QTest::addColumn<int>("call");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("open") << 0 << Op::build_server << QStringLiteral("открытие линии: адрес 1")
                          << QStringLiteral("build_server");
    QTest::newRow("holding register")
        << 0 << Op::read_discrete_output_type
        << QStringLiteral("03 Чтение регистров хранения: 400001, 1 рег.")
        << QStringLiteral("read_discrete_output_type");
    QTest::newRow("input register") << 0 << Op::read_discrete_input
                                    << QStringLiteral("04 Чтение входных регистров: 300027, 1 рег.")
                                    << QStringLiteral("read_discrete_input");
    QTest::newRow("identification")
        << 0 << Op::identification << QStringLiteral("11 Идентификация: адрес 1")
        << QStringLiteral("identification");
    QTest::newRow("four input registers")
        << 1 << Op::read_discrete_input64
        << QStringLiteral("04 Чтение входных регистров: 333001, 4 рег.")
        << QStringLiteral("read_discrete_input64");
    QTest::newRow("one register written") << 2 << Op::write_discrete_output_type
                                          << QStringLiteral("06 Запись регистра: 400065, 1 рег.")
                                          << QStringLiteral("write_discrete_output_type");
    // The text starts with the function code in hex, so 10 is function 16, the Modbus write of
    // several registers.
    QTest::newRow("two registers written")
        << 3 << Op::write_reg_entry
        << QStringLiteral("10 Запись нескольких регистров: 449785, 2 рег.")
        << QStringLiteral("write_reg_entry");
    QTest::newRow("archive record")
        << 4 << Op::read_archive << QStringLiteral("41 Чтение архива: архив 16, № 40")
        << QStringLiteral("read_archive");
    QTest::newRow("close") << 5 << Op::close_connection << QStringLiteral("закрытие линии: адрес 1")
                           << QStringLiteral("close_connection");
}

namespace {

// Record 40 of the mode change archive, as the tab would ask for it.
void read_mode_change_40() {
    // A failed QVERIFY or QCOMPARE in here marks the test as failed but leaves only this helper;
    // the caller goes on. The check of the plan must come before it is dereferenced.
    ReadInputs in;
    in.first = QStringLiteral("40");
    in.count = QStringLiteral("1");
    const PlanResult p = plan_read(SubTab::mode_change, in);
    QVERIFY(p.plan);
    QCOMPARE(read_archive_requests(*p.plan, 0, 1, {}).kind, ArchiveReadEnd::done);
}

// The window's row of the first entry of `op`; -1 none.
int row_of(TrafficWindow *w, Op op) {
    // entry() fills `e` and returns false for a row it cannot read, which is passed over. The
    // first match counts: the connect reads 400001 before 400079 with the same operation, and the
    // table expects 400001.
    Entry e;
    for (int r = 0; r < w->model->rowCount(); ++r)
        if (w->model->entry(r, e) && e.op == op) return r;
    return -1;
}

}  // namespace

void TstTraffic::window_names_the_function() {
    QFETCH(int, call);
    QFETCH(Op, op);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    GuiFixture f(sim::Options{.channels = 1});
    // Cleared before the connect, not after it, because the rows with call 0 look for the
    // connect's own entries.
    traffic::log().clear();
    QVERIFY(f.connect_from_tab());
    switch (call) {
        case 1:
            QVERIFY(read_entry4_input(333001, format_float4) != error_marker);
            break;
        case 2:
            // Two words are passed, yet this kind of write sends one register with function 06, as
            // its row in the table expects.
            write_words(WriteOp::discrete, 400065, {0, 0});
            break;
        case 3:
            write_words(WriteOp::entry, 449785, {0x3F80, 0x0000});
            break;
        case 4:
            read_mode_change_40();
            break;
        case 5:
            close_link_now(1);
            break;
    }
    f.window->traffic_button->click();
    TrafficWindow *w = f.window->traffic_window;
    QTRY_VERIFY(row_of(w, op) >= 0);
    const QModelIndex cell = w->model->index(row_of(w, op), traffic::col_op);
    QCOMPARE(cell.data().toString(), text);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tip);
    w->hide();
}

// A frame too long for its cell: whole in the tip of either frame cell and
// in the rows copied.
void TstTraffic::frames_whole_in_tips_and_copies() {
    ConnectedFixture f({}, 0);
    std::vector<uint8_t> record(64);
    // Each byte holds its own index, so a byte lost, doubled or moved in the tip or the copy shows
    // up as a mismatch.
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i);
    f.sim->set_archive_record(0, 1714557600, record);  // 01/05/24 10:00:00
    traffic::log().clear();
    QVERIFY(read_discrete_input(300027));
    ReadInputs in;
    in.from = QStringLiteral("01/05/24 10:00:00");
    in.to = QStringLiteral("01/05/24 11:00:00");
    const PlanResult p = plan_read(SubTab::hourly, in);
    QVERIFY(p.plan);
    QCOMPARE(read_archive_requests(*p.plan, 0, 1, {}).kind, ArchiveReadEnd::done);

    f.window->traffic_button->click();
    TrafficWindow *w = f.window->traffic_window;
    // The hour from 10:00 to 11:00 takes a single request, so there are two rows: the register
    // read in row 0 and the archive record in row 1.
    QTRY_COMPARE(w->model->rowCount(), 2);
    // The time asked for stands just before the CRC: 0A 01 05 18 is hour 10, day 1, month 5, year
    // 24.
    const QString request = QStringLiteral("01 41 01 00 00 00 01 00 00 0A 01 05 18 B8 E8");
    // As the library hands it over: the record, its CRC left off.
    const QString reply = QStringLiteral(
        "01 41 40 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 "
        "1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30 31 32 33 34 35 36 "
        "37 38 39 3A 3B 3C 3D 3E 3F");
    // The cell cannot show it whole.
    QVERIFY(w->view->fontMetrics().horizontalAdvance(reply) >
            w->view->columnWidth(traffic::col_reply));
    // Either cell gives the same tip, the request and then the reply. To compare the reply, the
    // six characters of its label are skipped and simplified() folds the line breaks into single
    // spaces.
    for (int column : {traffic::col_request, traffic::col_reply}) {
        const QString tip = w->model->index(1, column).data(Qt::ToolTipRole).toString();
        QVERIFY2(
            tip.startsWith(QStringLiteral("Запрос: ") + request + QStringLiteral("\nОтвет:  ")),
            qPrintable(tip));
        // In lines of a few bytes each.
        QCOMPARE(tip.mid(tip.indexOf(QStringLiteral("Ответ:")) + 6).simplified(), reply);
    }
    const QString read_tip =
        w->model->index(0, traffic::col_reply).data(Qt::ToolTipRole).toString();
    QVERIFY2(
        read_tip.startsWith(QStringLiteral("Запрос: 01 04 00 1A 00 01 10 0D\nОтвет:  01 04 02 ")),
        qPrintable(read_tip));

    w->view->selectAll();
    w->copy_rows->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    QCOMPARE(lines.size(), 2);
    const QStringList archive = lines[1].split(u'\t');
    // Ten cells are the columns on the screen. The library call is not among them: it is found in
    // the operation's tip and as an eleventh field in the saved file.
    QCOMPARE(archive.size(), 10);
    QCOMPARE(archive[traffic::col_op],
             QStringLiteral("41 Чтение архива: архив 0, 01/05/24 10:00:00"));
    QCOMPARE(archive[traffic::col_result], QStringLiteral("успешно"));
    QCOMPARE(archive[traffic::col_request], request);
    QCOMPARE(archive[traffic::col_reply], reply);
    QCOMPARE(lines[0].split(u'\t')[traffic::col_request],
             QStringLiteral("01 04 00 1A 00 01 10 0D"));
    w->hide();
}

// Formats four hand-made entries, with no window and no line, so that every byte is known
// beforehand. Each row must have eleven fields, with empty ones kept between their semicolons, and
// end in CR LF.
void TstTraffic::csv_bytes() {
    Entry read;
    read.time_ms = 1700000000123;  // 14.11.2023 22:13:20.123 UTC
    read.tab = 4;
    read.op = Op::read_reg_entry_input;
    read.address = 349577;
    read.value_count = 2;
    // Read as one 32-bit float with the high word first, 4148 0000 is 12.5; the file gives the
    // number and then the raw words in brackets.
    read.values = {0x4148, 0x0000};
    // Microseconds become milliseconds with one decimal: 12345 gives 12.3.
    read.round_trip_us = 12345;
    Entry write;
    write.time_ms = 1700000000999;
    write.op = Op::write_discrete_output_type;
    write.address = 400065;
    write.value_count = 1;
    write.values = {65535};
    write.result = Result::exception;
    write.exception_code = 2;
    write.round_trip_us = 4000;
    write.attempt = 2;
    Entry archive;
    archive.time_ms = 1700000001000;
    archive.tab = 3;
    archive.op = Op::read_archive;
    archive.address = 7;
    archive.archive_mode = 0;
    archive.value_count = 2;
    // For an archive read these two are the record number, high byte first: 1 * 256 + 2 = 258.
    // They appear in the operation and the address, and the values column stays empty.
    archive.values = {0x01, 0x02};
    archive.result = Result::failed;
    archive.round_trip_us = 300000;
    // The length decides how much of the frame is printed, here 01 41 00.
    archive.request_len = 3;
    archive.request = {0x01, 0x41, 0x00};
    Entry open;
    open.time_ms = 1700000002000;
    open.op = Op::build_server;
    open.address = 1;
    open.result = Result::wrong_port;
    open.result_code = -4;

    const QByteArray expected = cp1251_of(QStringLiteral(
        "Время;Вкладка;Операция;Адрес;Значения;Результат;Отклик, мс;Попытка;Запрос;Ответ;"
        "Вызов библиотеки\r\n"
        "14.11.2023 22:13:20.123;Измерения;04 Чтение входных регистров: 349577, 2 рег.;349577;"
        "12.5 [4148 0000];успешно;12.3;1;;;read_reg_entry_input\r\n"
        "14.11.2023 22:13:20.999;;06 Запись регистра: 400065, 1 рег.;400065;65535 [FFFF];"
        "исключение 02;4.0;2;;;write_discrete_output_type\r\n"
        "14.11.2023 22:13:21.000;Архивы;41 Чтение архива: архив 7, № 258;архив 7, № 258;;сбой;"
        "300.0;1;01 41 00;;read_archive\r\n"
        "14.11.2023 22:13:22.000;;открытие линии: адрес 1;адрес 1;;неверный порт (-4);0.0;1;;;"
        "build_server\r\n"));
    QCOMPARE(traffic::csv_bytes({read, write, archive, open}), expected);
}

// Five entries go into a ring of three, so numbers 1 and 2 are pushed out and 3 to 5 stay. The
// fourth is the one failure and the fifth the one repeat, which gives the figures checked below.
void TstTraffic::ring_keeps_the_latest() {
    traffic::Log log(3);
    for (int i = 1; i <= 5; ++i) {
        Entry e;
        e.op = Op::read_discrete_input;
        e.address = 300000 + i;
        e.attempt = uint8_t(i == 5 ? 2 : 1);
        e.result = i == 4 ? Result::bad_crc : Result::ok;
        log.append(e);
    }
    auto held = log.since(0, 10);
    QCOMPARE(int(held.size()), 3);
    QCOMPARE(held.front().seq, uint64_t(3));
    QCOMPARE(held.front().address, 300003);
    QCOMPARE(held.back().address, 300005);
    // Batches go on from where the last one ended.
    held = log.since(3, 1);
    // The number given to since() is left out of the result: after 3 comes entry 4, and after 5,
    // the last, nothing.
    QCOMPARE(int(held.size()), 1);
    QCOMPARE(held.front().address, 300004);
    QVERIFY(log.since(5, 10).empty());
    // The figures count what the ring has already let go.
    const traffic::Stats s = log.stats();
    QCOMPARE(s.requests, uint64_t(5));
    QCOMPARE(s.failures(), uint64_t(1));
    QCOMPARE(s.retries, uint64_t(1));
    // Empties the ring but touches neither the figures nor the numbering, so the next entry gets
    // number 6 and a reader that remembers its last number can go on from there.
    log.clear();
    QVERIFY(log.since(0, 10).empty());
    QCOMPARE(log.stats().requests, uint64_t(5));
    Entry next;
    next.op = Op::build_server;  // a new connect starts the figures anew
    log.append(next);
    QCOMPARE(log.since(0, 10).size(), size_t(1));
    QCOMPARE(log.since(0, 10).front().seq, uint64_t(6));
    // The open sets the figures back to zero and is not itself counted as a request.
    QCOMPARE(log.stats().requests, uint64_t(0));
}

// Supplies main() with the application object that the windows, the clipboard and the waits need.
// The moc file is included after it because the Q_OBJECT class is defined in this source and not
// in a header.
QTEST_MAIN(TstTraffic)
#include "tst_traffic.moc"

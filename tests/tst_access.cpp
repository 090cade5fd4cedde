// The register access layer through the real link library, against the
// simulated instrument on a pseudo-terminal.
#include <QtTest>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "engine/action.h"
#include "line/access.h"
#include "line/config.h"
#include "simulator.h"

namespace {

// One access-layer call, by name, so tables can name the operation.
using Call = std::function<QString(int address, const QString &value)>;

// Maps an operation name from a test's data row to the access function it exercises. Every entry
// has one signature and returns text: reads go through text_of() or already give a string, and
// writes return an empty string whatever became of the request. So one test body can serve reads
// and writes alike, and the outcome of a write has to be judged from the simulator's log and
// registers or from the fake library's records.
const std::map<QString, Call> &calls() {
    static const std::map<QString, Call> table = {
        {"read_discrete", [](int a, const QString &) { return text_of(read_discrete(a)); }},
        {"read_discrete_connect",
         [](int a, const QString &) { return text_of(read_discrete_connect(a)); }},
        {"read_16", [](int a, const QString &) { return text_of(read_16(a)); }},
        {"read_discrete_input",
         [](int a, const QString &) { return text_of(read_discrete_input(a)); }},
        {"read_16_input", [](int a, const QString &) { return text_of(read_16_input(a)); }},
        {"read_discrete32", [](int a, const QString &) { return text_of(read_discrete32(a)); }},
        {"read_discrete32_input",
         [](int a, const QString &) { return text_of(read_discrete32_input(a)); }},
        {"read_entry float2", [](int a, const QString &) { return read_entry(a, format_float2); }},
        {"read_entry int4", [](int a, const QString &) { return read_entry(a, format_int4); }},
        {"read_entry_input float5",
         [](int a, const QString &) { return read_entry_input(a, format_float5); }},
        {"read_entry4_input float4",
         [](int a, const QString &) { return read_entry4_input(a, format_float4); }},
        {"write_discrete", [](int a, const QString &v) { return write_discrete(v, a), QString(); }},
        {"write_discrete_16",
         [](int a, const QString &v) { return write_discrete_16(v, a), QString(); }},
        {"write_discrete_32",
         [](int a, const QString &v) { return write_discrete_32(v, a), QString(); }},
        {"write_entry", [](int a, const QString &v) { return write_entry(v, a), QString(); }},
    };
    return table;
}

QString call(const QString &name, int address, const QString &value = {}) {
    const auto it = calls().find(name);
    // A misspelt name in a data row aborts the whole run instead of passing as an odd result.
    if (it == calls().end()) qFatal("no call %s", qPrintable(name));
    return it->second(address, value);
}

// Widens the words to int without a sign, so 0xFFFF compares as 65535 with the int lists in the
// data columns.
QList<int> words(const std::vector<uint16_t> &values) {
    return QList<int>(values.begin(), values.end());
}

// A stand-in library that fails its first `failures` calls, leaving rubbish
// in the buffer each time, and records what every call was given.
struct Fake {
    // Calls numbered above this count succeed.
    int failures = 0;
    // Words put into the buffer on success; if there are fewer than the call's registers, the rest
    // stay as the caller left them.
    QList<int> answer;
    QList<QList<int>> buffers;  // buffer contents as each call found them
    QList<int> regs;
    bool called_unlocked = false;
} fake;

// Stands in for any link function that handles N registers, as reads and writes share the
// signature. It returns -1 for a failed attempt and 0 for a good one.
template <int N>
int fake_call(uint16_t *buf, int reg) {
    // Copied before anything changes the buffer, so a caller that reuses it after a failure shows
    // up as 0xDEAD in the next record.
    fake.buffers.append(QList<int>(buf, buf + N));
    fake.regs.append(reg);
    // The caller must hold the link mutex, so another thread cannot take it.
    std::thread([] {
        // A successful try means the caller held no lock. The mutex is released at once, and the
        // join ends the probe before the call returns.
        if (link_mutex.try_lock()) {
            fake.called_unlocked = true;
            link_mutex.unlock();
        }
    }).join();
    // This call is already in the list, so the size is its own number: with failures at 2, calls 1
    // and 2 fail, and the third sees 3 <= 2 as false and answers.
    if (fake.buffers.size() <= fake.failures) {
        std::fill(buf, buf + N, uint16_t(0xDEAD));
        return -1;
    }
    for (int i = 0; i < N && i < fake.answer.size(); ++i) buf[i] = uint16_t(fake.answer[i]);
    return 0;
}

// The template argument is the register count of each function. The connection functions are not
// filled in, so the real table must be back in place before init() runs for the next case.
LinkLibrary fake_library() {
    LinkLibrary lib;
    lib.read_discrete_output_type = fake_call<1>;
    lib.read_discrete_output_type32 = fake_call<2>;
    lib.read_reg_entry = fake_call<2>;
    lib.read_discrete_input = fake_call<1>;
    lib.read_discrete_input32 = fake_call<2>;
    lib.read_reg_entry_input = fake_call<2>;
    lib.read_discrete_input64 = fake_call<4>;
    lib.write_discrete_output_type = fake_call<1>;
    lib.write_discrete_output_type32 = fake_call<2>;
    lib.write_reg_entry = fake_call<2>;
    return lib;
}

}  // namespace

// Sends calls through the access layer and checks both what they return and what reached the other
// end. The library is loaded and the simulator started once; init() then runs before every test
// and every data row, giving a new link, no faults, one attempt and an empty log. Tests that want
// more attempts set them themselves and leave the reset to init(). Two tests swap the function
// table in config::c_program to reach cases the real library does not show, and put it back before
// checking.
class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void requestsReachRegisters_data();
    void requestsReachRegisters();
    void readsDecode_data();
    void readsDecode();
    void writesEncode_data();
    void writesEncode();
    void invalidValuesSendNothing_data();
    void invalidValuesSendNothing();
    void invalidValueEndsTheAction();
    void attempts_data();
    void attempts();
    void attemptLoop_data();
    void attemptLoop();
    void libraryNotLoadedFailsLikeAnAttempt();
    void threadsDoNotInterleaveTransactions();

private:
    // The lambda is called on the spot, because a member initializer has to be one expression and
    // the options need a statement to change.
    sim::Simulator sim_{[] {
        sim::Options o;
        o.ticking = false;
        return o;
    }()};
};

void TestAccess::initTestCase() {
    std::string error;
    // The path is relative, so the test must be run from the folder that holds c_files. A failure
    // here makes Qt Test skip the test functions.
    QVERIFY2(config::load_library("./c_files/main.so", error), error.c_str());
    QVERIFY(sim_.start());
}

void TestAccess::init() {
    // One attempt per call, so a test that does not raise this can expect one request for each
    // operation.
    config::number_of_retries = 1;
    sim_.clear_faults();
    // Each case on a fresh link: one the last case's failures left out of
    // step would first ask the instrument whether it is done with them.
    config::c_program.close_connection();
    QCOMPARE(
        config::c_program.build_server(1, sim_.port().c_str(), 19200, 'N', 0, 200000, 0, 20000), 0);
    // Comes last, so that nothing logged while the link was closed and rebuilt counts towards a
    // test's requests.
    sim_.clear_log();
}

void TestAccess::cleanupTestCase() {
    // Qt Test calls this even when initTestCase() failed, and then the function pointer may not be
    // set.
    if (config::c_program.close_connection) config::c_program.close_connection();
    sim_.stop();
}

// Function, register number (from the frame itself) and register count of
// the one request each operation makes.
void TestAccess::requestsReachRegisters_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("count");
    // The first digit picks the register type and the rest counts from 1: 400001 gives register 0,
    // and 300027 gives 27 - 1 = 26.
    QTest::newRow("400001 is register 0") << "read_discrete" << 400001 << 3 << 0 << 1;
    QTest::newRow("300027 is register 26") << "read_discrete_input" << 300027 << 4 << 26 << 1;
    // Register numbers from 32768 up need all 16 bits unsigned; a signed 16-bit value would turn
    // negative here.
    QTest::newRow("432769 is register 32768") << "read_discrete32" << 432769 << 3 << 32768 << 2;
    QTest::newRow("332811 is register 32810")
        << "read_discrete32_input" << 332811 << 4 << 32810 << 2;
    QTest::newRow("416388 is register 16387") << "read_16" << 416388 << 3 << 16387 << 1;
    QTest::newRow("connect read") << "read_discrete_connect" << 400001 << 3 << 0 << 1;
    QTest::newRow("16-bit input") << "read_16_input" << 300028 << 4 << 27 << 1;
    QTest::newRow("entry holding") << "read_entry float2" << 400129 << 3 << 128 << 2;
    QTest::newRow("entry input") << "read_entry_input float5" << 349577 << 4 << 49576 << 2;
    // One request fetches all four registers, two for the whole part and two for the fraction, so
    // both come from the same answer.
    QTest::newRow("whole and fraction") << "read_entry4_input float4" << 333001 << 4 << 33000 << 4;
}

void TestAccess::requestsReachRegisters() {
    QFETCH(QString, op);
    QFETCH(int, address);
    QFETCH(int, function);
    QFETCH(int, reg);
    QFETCH(int, count);
    // The returned text is ignored; this test is about the request alone.
    call(op, address);
    const auto log = sim_.log();
    QCOMPARE(log.size(), size_t(1));
    const auto &f = log[0].frame;
    // Guards the indexing below, since the macro leaves the function when the frame is too short.
    QVERIFY(f.size() >= 6);
    QCOMPARE(int(f[1]), function);
    // Modbus sends the high byte first: for 432769 the bytes are 0x80 and 0x00, and 0x80 << 8 |
    // 0x00 is 32768.
    QCOMPARE(f[2] << 8 | f[3], reg);
    QCOMPARE(f[4] << 8 | f[5], count);
}

void TestAccess::readsDecode_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QString>("text");
    // 0x41480000 is the single-precision pattern of 12.5, and this format shows two decimals.
    QTest::newRow("12.5 float2") << "read_entry float2" << 400129 << QList<int>{0x4148, 0x0000}
                                 << "12.50";
    // The same two words read as an integer: 0x4148 * 65536 = 1095237632. Only the format decides
    // how the pattern is shown.
    QTest::newRow("12.5 pattern int4")
        << "read_entry int4" << 400129 << QList<int>{0x4148, 0x0000} << "1095237632";
    // 32-bit reads are signed, unlike the 16-bit ones below, where 0xFFFF stays 65535.
    QTest::newRow("32-bit -2") << "read_discrete32" << 400129 << QList<int>{0xFFFF, 0xFFFE} << "-2";
    // 0x0001 * 65536 + 0x1170 = 65536 + 4464 = 70000; swapped words would give another number.
    QTest::newRow("32-bit input, high word first")
        << "read_discrete32_input" << 332811 << QList<int>{0x0001, 0x1170} << "70000";
    QTest::newRow("16 bits unsigned") << "read_discrete" << 400097 << QList<int>{0xFFFF} << "65535";
    QTest::newRow("16-bit input") << "read_discrete_input" << 300027 << QList<int>{4} << "4";
    QTest::newRow("input float5") << "read_entry_input float5" << 349577
                                  << QList<int>{0xC148, 0x0000} << "-12.50000";
    // The fraction extends the whole part away from zero: -1 with 0.5 reads as -1.5, where a plain
    // sum would give -0.5.
    QTest::newRow("whole -1, fraction 0.5")
        << "read_entry4_input float4" << 333001 << QList<int>{0xFFFF, 0xFFFF, 0x3F00, 0x0000}
        << "-1.5000";
    QTest::newRow("whole 12, fraction 0.25")
        << "read_entry4_input float4" << 333001 << QList<int>{0x0000, 0x000C, 0x3E80, 0x0000}
        << "12.2500";
}

void TestAccess::readsDecode() {
    QFETCH(QString, op);
    QFETCH(int, address);
    QFETCH(QList<int>, registers);
    QFETCH(QString, text);
    // The words go to consecutive addresses in the order listed, the first at the address the
    // operation is given.
    for (int i = 0; i < registers.size(); ++i) sim_.set(address + i, uint16_t(registers[i]));
    QCOMPARE(call(op, address), text);
}

void TestAccess::writesEncode_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("function");
    QTest::addColumn<QList<int>>("sent");
    QTest::newRow("entry 12.5") << "write_entry"
                                << "12.5" << 400129 << 16 << QList<int>{0x4148, 0x0000};
    // Surrounding spaces and an exponent are accepted, and the words sent are those of plain 12.5.
    QTest::newRow("entry in exponent form")
        << "write_entry"
        << " 1.25e1 " << 400129 << 16 << QList<int>{0x4148, 0x0000};
    QTest::newRow("32-bit 70000") << "write_discrete_32"
                                  << "70000" << 400129 << 16 << QList<int>{0x0001, 0x1170};
    QTest::newRow("32-bit -1") << "write_discrete_32"
                               << "-1" << 400129 << 16 << QList<int>{0xFFFF, 0xFFFF};
    // A negative value goes out as its 16-bit two's complement, so -1 becomes 65535. Single
    // registers use function 6, pairs function 16.
    QTest::newRow("16-bit -1") << "write_discrete"
                               << "-1" << 400097 << 6 << QList<int>{65535};
    QTest::newRow("16-bit alias") << "write_discrete_16"
                                  << "+7" << 400097 << 6 << QList<int>{7};
}

void TestAccess::writesEncode() {
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(int, address);
    QFETCH(int, function);
    QFETCH(QList<int>, sent);
    config::number_of_retries = 3;  // a write that succeeds is not repeated
    call(op, address, value);
    const auto log = sim_.log();
    QCOMPARE(log.size(), size_t(1));
    QCOMPARE(int(log[0].function), function);
    QCOMPARE(log[0].address, address);
    QCOMPARE(words(log[0].values), sent);
    // Reads the registers back as well, so the words must have been stored at the right addresses
    // and not merely logged.
    for (int i = 0; i < sent.size(); ++i) QCOMPARE(int(sim_.get(address + i)), sent[i]);
}

void TestAccess::invalidValuesSendNothing_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::newRow("entry decimal comma") << "write_entry"
                                         << "1,5";
    QTest::newRow("entry no number") << "write_entry"
                                     << "abc";
    // The largest single-precision value is about 3.4e38, so 1e39 has no finite pattern to send.
    QTest::newRow("entry beyond single") << "write_entry"
                                         << "1e39";
    // Integer writes want integer text; even a fraction of zero is refused.
    QTest::newRow("16-bit 12.0") << "write_discrete"
                                 << "12.0";
    QTest::newRow("16-bit alias empty") << "write_discrete_16"
                                        << "";
    QTest::newRow("32-bit 1.5") << "write_discrete_32"
                                << "1.5";
    QTest::newRow("entry nan") << "write_entry"
                               << "nan";
    // Far below the smallest single-precision value, this would otherwise go out as 0.
    QTest::newRow("entry underflow") << "write_entry"
                                     << "1e-50";
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a plausible but wrong setting. In
    // the next row 2^32 would become 0.
    QTest::newRow("16-bit 70000 does not wrap") << "write_discrete"
                                                << "70000";
    QTest::newRow("32-bit 2^32 does not wrap") << "write_discrete_32"
                                               << "4294967296";
}

void TestAccess::invalidValuesSendNothing() {
    QFETCH(QString, op);
    QFETCH(QString, value);
    // The value has to be refused before the link is touched, which the empty log below confirms.
    QVERIFY_THROWS_EXCEPTION(InvalidValue, call(op, 400129, value));
    QVERIFY(sim_.log().empty());
}

// The earlier write of the action stays made, the later one is skipped.
void TestAccess::invalidValueEndsTheAction() {
    // Known starting values, so the 5 and the 0 checked at the end can only come from this action.
    sim_.set(400097, 0);
    sim_.set(400098, 0);
    bool reached_end = false;
    // The exception from the second write leaves the lambda but must not get out of run_action(),
    // or the checks below would never run.
    run_action([&] {
        write_discrete("5", 400097);
        write_entry("1,5", 400129);
        write_discrete("6", 400098);
        reached_end = true;
    });
    QVERIFY(!reached_end);
    QCOMPARE(sim_.log().size(), size_t(1));
    QCOMPARE(int(sim_.get(400097)), 5);
    QCOMPARE(int(sim_.get(400098)), 0);
}

// Requests made and the outcome, for a fault on the first few requests.
void TestAccess::attempts_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("faulty");  // requests that meet the fault, -1 all
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("text");
    const int silence = int(sim::Fault::Silence);
    const int exception = int(sim::Fault::Exception);
    const int bad_crc = int(sim::Fault::BadCrc);
    // The retry setting is the total number of attempts, not the repeats after the first: 3 gives
    // three requests in silence, and 1 in the bad CRC row gives one.
    QTest::newRow("silent, 3 attempts")
        << "read_entry float2" << 3 << silence << -1 << 3 << "error";
    QTest::newRow("silent, 16-bit") << "read_discrete" << 3 << silence << -1 << 3 << "error";
    QTest::newRow("silent, 4 registers")
        << "read_entry4_input float4" << 2 << silence << -1 << 2 << "error";
    // The connect read ignores the retry setting, so a setting of 3 still gives a single request.
    QTest::newRow("connect read tries once")
        << "read_discrete_connect" << 3 << silence << -1 << 1 << "error";
    // The fault covers the first two requests, so the third and last attempt allowed gets the
    // stored 12.5.
    QTest::newRow("answer on the third")
        << "read_entry float2" << 3 << silence << 2 << 3 << "12.50";
    QTest::newRow("exception then answer")
        << "read_entry float2" << 2 << exception << 1 << 2 << "12.50";
    QTest::newRow("bad CRC, one attempt")
        << "read_entry float2" << 1 << bad_crc << 1 << 1 << "error";
    // A write reports nothing to its caller, hence the empty text; the three requests are the only
    // sign of its attempts.
    QTest::newRow("silent write repeated") << "write_entry" << 3 << silence << -1 << 3 << "";
}

void TestAccess::attempts() {
    QFETCH(QString, op);
    QFETCH(int, retries);
    QFETCH(int, fault);
    QFETCH(int, faulty);
    QFETCH(int, requests);
    QFETCH(QString, text);
    // The two words of 12.5, which the rows with a late answer expect to read back.
    sim_.set(400129, 0x4148);
    sim_.set(400130, 0x0000);
    // The four-register read works on input registers, so it gets an address of that kind.
    const int address = op.startsWith("read_entry4") ? 333001 : 400129;
    config::number_of_retries = retries;
    sim_.inject(sim::Fault(fault), faulty);
    // The value matters to the write row only; reads ignore it.
    QCOMPARE(call(op, address, "12.5"), text);
    sim_.clear_faults();
    QCOMPARE(int(sim_.log().size()), requests);
}

// Each attempt gets a fresh buffer (zeros for reads, the value again for
// writes), is made under the link mutex, and the loop stops at the first
// success or after number_of_retries attempts.
void TestAccess::attemptLoop_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QList<int>>("answer");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QList<QList<int>>>("buffers");
    using L = QList<int>;
    using LL = QList<QList<int>>;
    // Two failures and then an answer make three calls, and each must find zeros although the one
    // before left 0xDEAD behind.
    QTest::newRow("read, third attempt answers")
        << "read_entry float2"
        << "" << 3 << 2 << L{0x4148, 0} << "12.50" << LL{{0, 0}, {0, 0}, {0, 0}};
    // More failures than attempts: the loop has to end by its own count, after two calls.
    QTest::newRow("read gives up after n")
        << "read_entry4_input float4"
        << "" << 2 << 5 << L{} << "error" << LL{{0, 0, 0, 0}, {0, 0, 0, 0}};
    QTest::newRow("16-bit read") << "read_discrete_input"
                                 << "" << 2 << 1 << L{7} << "7" << LL{{0}, {0}};
    // The fake would answer a second call, so the result "error" with one buffer shows that none
    // was made.
    QTest::newRow("connect read, one attempt") << "read_discrete_connect"
                                               << "" << 3 << 1 << L{1} << "error" << LL{{0}};
    // The second call must find the words of 12.5 again; sending the buffer as the failed call
    // left it would write 0xDEAD into the instrument.
    QTest::newRow("write sends the value again")
        << "write_entry"
        << "12.5" << 3 << 1 << L{} << "" << LL{{0x4148, 0}, {0x4148, 0}};
    QTest::newRow("write stops at first success")
        << "write_discrete_32"
        << "-1" << 3 << 0 << L{} << "" << LL{{0xFFFF, 0xFFFF}};
    QTest::newRow("16-bit write gives up after n")
        << "write_discrete"
        << "-1" << 2 << 9 << L{} << "" << LL{{0xFFFF}, {0xFFFF}};
}

void TestAccess::attemptLoop() {
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(int, retries);
    QFETCH(int, failures);
    QFETCH(QList<int>, answer);
    QFETCH(QString, result);
    QFETCH(QList<QList<int>>, buffers);
    const LinkLibrary loaded = config::c_program;
    config::c_program = fake_library();
    // Replaces the whole record, so no calls from the previous row are counted.
    fake = Fake{failures, answer, {}, {}, false};
    config::number_of_retries = retries;
    const QString got = call(op, 400129, value);
    // Restored before the first check, because a failing QCOMPARE returns at once and would leave
    // the fake table in place for the next init().
    config::c_program = loaded;
    QCOMPARE(got, result);
    QCOMPARE(fake.buffers, buffers);
    // Every attempt must name the same register: 400129 - 400001 = 128. Input reads get 128 from
    // this address too, as the first digit does not enter the number.
    QCOMPARE(fake.regs, QList<int>(buffers.size(), 128));
    QVERIFY(!fake.called_unlocked);
}

void TestAccess::libraryNotLoadedFailsLikeAnAttempt() {
    const LinkLibrary loaded = config::c_program;
    // An empty table has no functions to call, so each operation must notice that itself and take
    // its usual failure path.
    config::c_program = LinkLibrary{};
    config::number_of_retries = 2;
    const QString entry = read_entry(400129, format_float2);
    const auto word = read_discrete(400001);
    // Has to return quietly: the value is valid, so there is no InvalidValue, and a write that
    // fails reports nothing.
    write_entry("12.5", 400129);
    // As in attemptLoop(), the real table comes back before any check can leave the function.
    config::c_program = loaded;
    QCOMPARE(entry, QString("error"));
    // Integer reads signal failure with an empty result, where entry reads give the text "error".
    QVERIFY(!word);
    QVERIFY(sim_.log().empty());
}

// Both threads poll the same link; each must get its own register's value
// every time, which needs one transaction on the line at a time.
void TestAccess::threadsDoNotInterleaveTransactions() {
    // Two registers with different values and formats, so an answer that reaches the wrong thread
    // cannot pass for the right one.
    sim_.set_float(349577, 1.5f);
    sim_.set_u32(332811, 70000);
    // One counter per thread, compared only after the join, so the threads share no counter and
    // the checks stay in the test's own thread.
    int bad1 = 0, bad2 = 0;
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i)
            if (read_entry_input(349577, format_float5) != "1.50000") ++bad1;
    });
    for (int i = 0; i < 40; ++i)
        if (read_discrete32_input(332811) != 70000) ++bad2;
    worker.join();
    QCOMPARE(bad1, 0);
    QCOMPARE(bad2, 0);
    // Forty reads from each thread at one attempt apiece make 80; a lost or extra request would
    // change the count.
    QCOMPARE(int(sim_.log().size()), 80);
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"

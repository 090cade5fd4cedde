// The link asks the serial driver for low latency after opening the port. A
// pty refuses the request; a USB adapter's driver takes it. This test's own
// ioctl() stands in front of the kernel's (the executable's definition wins
// over libc's for the library too) and plays such a driver when asked to.
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QtTest>
#include <atomic>
#include <cstdarg>
#include <memory>

#include "main.h"
#include "simulator.h"
#include "tst_link_common.h"

using namespace linktest;

namespace {

struct Driver {
    std::atomic<bool> accepts{false};  // false: the kernel answers, as for a pty
    std::atomic<int> flags{0};         // what TIOCGSERIAL reports when accepting
    std::atomic<int> gets{0};
    std::atomic<int> sets{0};
    std::atomic<int> flags_set{-1};
};
Driver g_driver;

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (request == TIOCGSERIAL) {
        ++g_driver.gets;
        if (g_driver.accepts) {
            auto *serial = static_cast<serial_struct *>(arg);
            *serial = serial_struct{};
            serial->flags = g_driver.flags;
            return 0;
        }
    } else if (request == TIOCSSERIAL) {
        ++g_driver.sets;
        if (g_driver.accepts) {
            g_driver.flags_set = static_cast<serial_struct *>(arg)->flags;
            return 0;
        }
    }
    return int(syscall(SYS_ioctl, fd, request, arg));
}

class TstLinkLatency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void lowLatency_data();
    void lowLatency();

private:
    std::unique_ptr<sim::Simulator> sim_;
    QByteArray port_;
};

void TstLinkLatency::initTestCase() {
    sim::Options options;
    options.ticking = false;
    sim_ = std::make_unique<sim::Simulator>(options);
    QVERIFY(sim_->start());
    port_ = QByteArray::fromStdString(sim_->port());
}

void TstLinkLatency::cleanupTestCase() {
    close_connection();
    sim_->stop();
}

void TstLinkLatency::lowLatency_data() {
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<int>("flags");     // the driver's flags before
    QTest::addColumn<int>("sets");      // TIOCSSERIAL requests made
    QTest::addColumn<int>("flagsSet");  // what they asked for

    QTest::newRow("pty refuses") << false << 0 << 0 << -1;
    QTest::newRow("adapter, other flags kept")
        << true << int(ASYNC_SKIP_TEST | ASYNC_SPD_HI) << 1
        << int(ASYNC_SKIP_TEST | ASYNC_SPD_HI | ASYNC_LOW_LATENCY);
    QTest::newRow("adapter already low latency") << true << int(ASYNC_LOW_LATENCY) << 0 << -1;
}

void TstLinkLatency::lowLatency() {
    QFETCH(bool, accepts);
    QFETCH(int, flags);
    QFETCH(int, sets);
    QFETCH(int, flagsSet);

    g_driver.accepts = accepts;
    g_driver.flags = flags;
    g_driver.gets = 0;
    g_driver.sets = 0;
    g_driver.flags_set = -1;
    if (!accepts) {
        // The refusal this row is about really happens on the simulator's pty.
        const int fd = ::open(port_.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        serial_struct serial{};
        const int rc = ioctl(fd, TIOCGSERIAL, &serial);
        ::close(fd);
        QCOMPARE(rc, -1);
        g_driver.gets = 0;
    }

    QCOMPARE(open_link(port_), 0);
    const int gets = g_driver.gets, made = g_driver.sets, asked = g_driver.flags_set;
    g_driver.accepts = false;
    QCOMPARE(gets, 1);
    QCOMPARE(made, sets);
    QCOMPARE(asked, flagsSet);
    sim_->set_u32(449817, 0x41200007);
    uint16_t buf[2] = {};
    QCOMPARE(read_reg_entry(buf, 49816), 0);
    QCOMPARE(buf[0], uint16_t(0x4120));
    QCOMPARE(buf[1], uint16_t(0x0007));
}

QTEST_GUILESS_MAIN(TstLinkLatency)
#include "tst_link_latency.moc"

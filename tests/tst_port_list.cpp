// The port list on a folder laid out as /dev and /sys/class/tty are: fake
// devices (plain files) and links, as the kernel and udev would make them.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "line/port_list.h"

namespace {

bool touch(const QString &path, const QByteArray &content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

bool link(const QString &target, const QString &at) {
    QDir().mkpath(QFileInfo(at).path());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

}  // namespace

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void listsRealPortsInOrder() {
        QTemporaryDir root;
        const QString dev = root.filePath("dev"), sys = root.filePath("sys");
        for (const char *n : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "ttyS3",
                              "tty0", "ttyprintk", "console"})
            QVERIFY(touch(dev + u'/' + QLatin1String(n)));
        // ttyS0 has a UART (type 4, a 16550A); ttyS1 is only reserved (type
        // 0); ttyS2 has no device behind it; ttyS3 is not in sysfs and a
        // plain file answers no serial ioctl.
        QVERIFY(touch(sys + "/ttyS0/type", "4\n"));
        QVERIFY(QDir().mkpath(sys + "/ttyS0/device"));
        QVERIFY(touch(sys + "/ttyS1/type", "0\n"));
        QVERIFY(QDir().mkpath(sys + "/ttyS1/device"));
        QVERIFY(touch(sys + "/ttyS2/type", "4\n"));
        const QString by_id = dev + "/serial/by-id/";
        QVERIFY(link("../../ttyUSB2", by_id + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        QVERIFY(link("../../ttyUSB7", by_id + "usb-gone_adapter-if00-port0"));  // unplugged

        const auto ports = port_list::scan({QFile::encodeName(dev), QFile::encodeName(sys)});
        QStringList got;
        for (const auto &p : ports)
            got << QFile::decodeName(p.path).mid(dev.size()) + u'|' + p.adapter;
        const QStringList expected = {
            "/ttyUSB2|FTDI FT232R USB UART A50285BI",
            "/ttyUSB10|",
            "/ttyACM0|",
            "/ttyS0|",
            "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0|FTDI FT232R USB UART "
            "A50285BI",
        };
        QCOMPARE(got, expected);
    }

    void emptyWhenNothingIsThere() {
        QTemporaryDir root;
        QVERIFY(port_list::scan({QFile::encodeName(root.filePath("dev")),
                                 QFile::encodeName(root.filePath("sys"))})
                    .empty());
    }

    void adapterNames_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("FTDI") << QByteArray("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0")
                              << "FTDI FT232R USB UART A50285BI";
        QTest::newRow("CH340") << QByteArray("usb-1a86_USB_Serial-if00-port0") << "1a86 USB Serial";
        QTest::newRow("CDC ACM, no port suffix")
            << QByteArray("usb-Arvel_Modem_12345-if00") << "Arvel Modem 12345";
    }
    void adapterNames() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, name);
        QCOMPARE(port_list::adapter_name(entry), name);
    }
};

QTEST_GUILESS_MAIN(TestPortList)
#include "tst_port_list.moc"

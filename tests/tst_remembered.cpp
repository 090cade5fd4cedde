// What the engineer set comes back in the next run: the connection's
// fields, the window's place and the save dialogs' folders, from a settings
// file in a temporary place; a broken file gives the defaults.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/remembered.h"
#include "gui_fixture.h"
#include "tabs/connection/line_choice.h"

namespace {

// The connection fields as one text, to compare a window with another.
QString fields(Tab11 *t) {
    return QStringList{t->adress_device->text(),         t->COM_port_choice->currentText(),
                       t->rate_choice->currentText(),    t->bite_time->text(),
                       t->wait_response->text(),         t->count_request->text(),
                       t->line->kind_box->currentText(), t->line->host->text(),
                       t->line->tcp_port->text()}
        .join(u'|');
}

}  // namespace

class TestRemembered : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString conf() const { return dir->filePath(QStringLiteral("flowmon/flowmon.conf")); }
    void write_conf(const QByteArray &text) {
        QDir().mkpath(QFileInfo(conf()).path());
        QFile f(conf());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setOrganizationName(QString::fromLatin1(remembered::organisation));
        QCoreApplication::setApplicationName(QString::fromLatin1(remembered::application));
    }
    // A fresh settings place for every test, set before a window is built.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->path());
        GuiFixture::reset_state();
    }

    void comesBackInTheNextRun() {
        GuiFixture f;
        Tab11 *t = f.tab();
        t->adress_device->setText(QStringLiteral("17"));
        t->rate_choice->setCurrentText(QStringLiteral("57600"));
        t->bite_time->setText(QStringLiteral("0.05"));
        t->wait_response->setText(QStringLiteral("0.7"));
        t->count_request->setText(QStringLiteral("3"));
        t->line->kind_box->setCurrentIndex(2);
        t->line->host->setText(QStringLiteral("gw-7.plant.example"));
        t->line->tcp_port->setText(QStringLiteral("5020"));
        f.window->move(40, 30);
        const QPoint place = f.window->pos();
        const QString set = fields(t);
        f.window.reset();  // the run ends
        QVERIFY(QFileInfo::exists(conf()));
        QCOMPARE(QSettings().fileName(), conf());

        f.window = std::make_unique<MainWindow>();
        QCOMPARE(fields(f.tab()), set);
        QCOMPARE(f.tab()->line->kind_box->currentText(), QStringLiteral("Modbus TCP (шлюз)"));
        QVERIFY(f.tab()->COM_port_choice->isHidden());
        QCOMPARE(f.window->pos(), place);
        QCOMPARE(f.window->size(), QSize(1250, 760));
        QCOMPARE(f.label(), QStringLiteral(" "));  // the port is there
    }

    // What a connect takes is remembered at once, not only at the end.
    void connectRemembers() {
        GuiFixture f;
        f.tab()->wait_response->setText(QStringLiteral("0.4"));
        QVERIFY(f.connect_from_tab());
        QCOMPARE(QSettings().value("connection/response_wait").toString(), QStringLiteral("0.4"));
        QCOMPARE(QSettings().value("connection/port").toString(),
                 QString::fromStdString(f.sim->port()));
    }

    // Garbage, wrong kinds and values out of range: every field keeps the
    // default a window without settings shows, and the window its place.
    void brokenFileGivesDefaults_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13[[[=\n==\x01garbage\n", 22);
        QTest::newRow("wrong kinds") << QByteArray(
            "[connection]\naddress=abc\nrate=fast\nbyte_timeout=\"\"\n"
            "response_wait=1, 2\nattempts=@Variant(\\0\\0\\0\\x7f\\0\\0\\0)\n"
            "port=a, b\nline_kind=tcp\nhost=@Point(1 2)\ntcp_port=x\n"
            "[window]\nx=@Point(1 2)\ny=1.5\n");
        QTest::newRow("out of range") << QByteArray(
            "[connection]\naddress=248\nrate=14400\nbyte_timeout=10\n"
            "response_wait=0\nattempts=11\nline_kind=3\nhost=\"  \"\ntcp_port=65536\n"
            "[window]\nx=100000\ny=-100000\n");
        QTest::newRow("foreign keys") << QByteArray("[General]\ncolour=red\n[other]\nx=1\n");
    }
    void brokenFileGivesDefaults() {
        QFETCH(QByteArray, file);
        QString defaults;
        QPoint place;
        {
            MainWindow clean;
            defaults = fields(clean.parametres_prog_tab);
            place = clean.pos();
        }
        write_conf(file);  // in place of what the clean window left
        MainWindow w;
        QCOMPARE(fields(w.parametres_prog_tab), defaults);
        QCOMPARE(w.pos(), place);
        QCOMPARE(w.size(), QSize(1250, 760));
    }

    // A port that is gone is shown with a note, and the connect says what
    // it says of any wrong port.
    void missingPortIsShownNotUsed() {
        write_conf("[connection]\nport=/dev/ttyUSB_gone_42\n");
        GuiFixture f;  // it sets the simulator's port after the window is built
        f.window = std::make_unique<MainWindow>();
        QCOMPARE(f.tab()->COM_port_choice->currentText(), QStringLiteral("/dev/ttyUSB_gone_42"));
        QCOMPARE(f.label(), QStringLiteral("Порт /dev/ttyUSB_gone_42\nне найден"));
        QVERIFY(!f.connect_from_tab());
        QCOMPARE(f.label(), QStringLiteral("Неверный номер порта\n"));
    }

    // A save dialog opens in the documents folder until a file is saved;
    // then in that file's folder, for files of the same kind, while it
    // exists.
    void saveDialogFolder() {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!documents.isEmpty());
        QCOMPARE(dialogs::save_folder(".csv"), documents);
        const QString folder = dir->filePath("exports");
        QVERIFY(QDir().mkpath(folder));
        dialogs::set_save_answerer(
            [&](const QString &, const QStringList &) { return folder + "/flow.csv"; });
        QCOMPARE(dialogs::save_file_name(".csv", {"CSV (*.csv)"}), folder + "/flow.csv");
        dialogs::set_save_answerer({});
        QCOMPARE(dialogs::save_folder(".csv"), folder);
        QCOMPARE(dialogs::save_folder(".png"), documents);
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(dialogs::save_folder(".csv"), documents);
    }

    // The small API another window keeps its own choices with.
    void valuesForOthers() {
        remembered::set("traffic/filter", "r400001");
        remembered::set("traffic/rows", 500);
        QCOMPARE(remembered::value("traffic/filter").toString(), QStringLiteral("r400001"));
        QCOMPARE(remembered::integer("traffic/rows", 100, 1, 1000), 500);
        QCOMPARE(remembered::integer("traffic/rows", 100, 1, 400), 100);
        QCOMPARE(remembered::integer("traffic/filter", 100, 1, 1000), 100);
        QCOMPARE(remembered::value("traffic/none", 7).toInt(), 7);
    }
};

QTEST_MAIN(TestRemembered)
#include "tst_remembered.moc"

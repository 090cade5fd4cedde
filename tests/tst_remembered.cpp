// What the engineer set comes back in the next run: the connection's
// fields, the window's place and the save dialogs' folders, from a settings
// file in a temporary place; a broken file gives the defaults.
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/remembered.h"
#include "gui_fixture.h"
#include "tabs/connection/line_choice.h"
#include "tabs/measure/flow_trend.h"
#include "tabs/measure/measure.h"

namespace {

// The connection fields as one text, to compare a window with another.
QString fields(Tab11 *t) {
    return QStringList{t->adress_device->text(),         t->COM_port_choice->currentText(),
                       t->rate_choice->currentText(),    t->bite_time->text(),
                       t->wait_response->text(),         t->count_request->text(),
                       t->line->kind_box->currentText(), t->line->host->text(),
                       t->line->tcp_port->text(),        t->line->connect_wait->text()}
        .join(u'|');
}

// HOME in a temporary folder for the test's life, as a fresh account has it.
class Home {
public:
    Home() : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", dir_.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~Home() {
        qputenv("HOME", home_);
        if (!config_.isEmpty()) qputenv("XDG_CONFIG_HOME", config_);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray home_, config_;
};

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
        t->line->connect_wait->setText(QStringLiteral("1.5"));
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
        // Shown, the window and its frame within the screen.
        f.window->show();
        const QSize frame = f.window->frameGeometry().size() - f.window->size();
        QTRY_COMPARE(
            f.window->size(),
            QSize(1250, 760).boundedTo(QGuiApplication::primaryScreen()->availableSize() - frame));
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
            "connect_wait=0\n"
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
        // The start size, as much of it as the screen has with the frame.
        w.show();
        const QSize frame = w.frameGeometry().size() - w.size();
        QTRY_COMPARE(w.size(), QSize(1250, 760).boundedTo(
                                   QGuiApplication::primaryScreen()->availableSize() - frame));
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

    // With HOME in a temporary folder, with or without a documents folder:
    // a save dialog opens in the documents folder if there is one, else in
    // the home folder, until a file is saved; then in that file's folder,
    // for files of the same kind, while it exists.
    void saveDialogFolder_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("documents folder") << true;
        QTest::newRow("fresh account without one") << false;
    }
    void saveDialogFolder() {
        QFETCH(bool, documents);
        Home home;
        if (documents) QVERIFY(QDir(home.path()).mkdir("Documents"));
        const QString first = documents ? home.path() + "/Documents" : home.path();
        QCOMPARE(dialogs::save_folder(".csv"), first);
        const QString folder = home.path() + "/exports";
        QVERIFY(QDir().mkpath(folder));
        dialogs::set_save_answerer(
            [&](const QString &, const QStringList &) { return folder + "/flow.csv"; });
        QCOMPARE(dialogs::save_file_name(".csv", {"CSV (*.csv)"}), folder + "/flow.csv");
        dialogs::set_save_answerer({});
        QCOMPARE(dialogs::save_folder(".csv"), folder);
        QCOMPARE(dialogs::save_folder(".png"), first);
        QVERIFY(QDir(folder).removeRecursively());
        QCOMPARE(dialogs::save_folder(".csv"), first);
    }

    // A save that fails names the file and the system's reason, and its
    // folder is not offered again.
    void failedSaveIsNamedAndNotRemembered_data() {
        QTest::addColumn<QString>("target");  // under HOME
        QTest::newRow("folder missing") << "missing/trend.png";
        QTest::newRow("a folder in the file's place") << "exports/taken.png";
    }
    void failedSaveIsNamedAndNotRemembered() {
        QFETCH(QString, target);
        Home home;
        QVERIFY(QDir().mkpath(home.path() + "/exports/taken.png"));
        GuiFixture f;
        const QString path = home.path() + u'/' + target;
        dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
        f.window->measure_tab->trend->save_png();
        dialogs::set_save_answerer({});
        const auto shown = dialogs::take_shown();
        QCOMPARE(shown.size(), size_t(1));
        const QStringList lines = shown[0].text.split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Ошибка сохранения файла"));
        QCOMPARE(lines[1], path);
        QVERIFY(!lines[2].isEmpty());
        QCOMPARE(dialogs::save_folder(".png"), home.path());
        QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).isDir());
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

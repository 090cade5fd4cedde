// Watching through a glitch: with "Продолжать опрос при сбоях" a poll goes
// on past an unanswered read, greys that value and counts it; without it
// the poll stops as before, and the stop's note clears once a poll runs
// again. A port whose device is gone closes the link and says so.
#include <unistd.h>
#include <QCheckBox>
#include <QGridLayout>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "engine/channel_notebook.h"
#include "engine/lamp_canvas.h"
#include "gui_fixture.h"
#include "tabs/doser/doser.h"
#include "tabs/measure/measure.h"
#include "tabs/status/status.h"

namespace {

const QColor grey(0x80, 0x80, 0x80);

QString look(const QWidget *w) {
    if (!w) return QStringLiteral("<none>");
    const bool greyed = w->palette().color(QPalette::WindowText) == grey;
    if (w->toolTip().isEmpty() && !greyed) return QString();
    return w->toolTip() + (greyed ? QStringLiteral(" (серый)") : QStringLiteral(" (цветной)"));
}

int reads_of(const sim::Simulator &s, int address) {
    int n = 0;
    for (const auto &r : s.log()) n += r.address == address;
    return n;
}

// One polling tab as the test drives it.
struct Polled {
    ConnectedFixture &f;
    int tab;
    QCheckBox *box() const {
        if (tab == 4) return f.window->measure_tab->poller().faults().box();
        if (tab == 5) return f.window->status_tab->poller().faults().box();
        return f.window->dispenser_tab->faults().box();
    }
    QLabel *counter() const {
        if (tab == 4) return f.window->measure_tab->poller().faults().counter();
        if (tab == 5) return f.window->status_tab->poller().faults().counter();
        return f.window->dispenser_tab->faults().counter();
    }
    QWidget *panel() const { return f.window->dispenser_tab->notebook->currentWidget(); }
    void start() const {
        if (tab == 4) f.window->measure_tab->startread();
        if (tab == 5) f.window->status_tab->startstateread();
        if (tab == 2) panel()->findChild<QPushButton *>(QStringLiteral("startread"))->click();
    }
    void stop() const {
        if (tab == 4) f.window->measure_tab->stopread();
        if (tab == 5) f.window->status_tab->stopstateread();
        if (tab == 2) f.window->dispenser_tab->stopread();
    }
    bool idle() const {
        if (tab == 4) return ::idle(f.window->measure_tab);
        if (tab == 5) return ::idle(f.window->status_tab);
        return !f.window->dispenser_tab->poll_alive() && !f.window->dispenser_tab->busy();
    }
    // The value the silenced read shows.
    QWidget *value() const {
        if (tab == 5) return f.window->status_tab->canvas;
        if (tab == 2) return panel()->findChild<QWidget *>(QStringLiteral("volume"));
        auto *g = static_cast<QGridLayout *>(f.window->measure_tab->grid->layout());
        return g->itemAtPosition(2, 1)->widget();  // "Скорость пот, м/с", channel 1
    }
};

}  // namespace

class TestPollGlitch : public QObject {
    Q_OBJECT
private slots:
    void glitch_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("title");
        QTest::newRow("measurements") << 4 << 349553 << "Измерения";
        QTest::newRow("status") << 5 << 316494 << "Состояние";
        QTest::newRow("doser") << 2 << 349171 << "Дозатор";
    }
    // With the option, a read that keeps going unanswered greys its value
    // and is counted, and the poll goes on; its answers bring it back.
    void glitch() {
        QFETCH(int, tab);
        QFETCH(int, address);
        ConnectedFixture f({}, tab);
        Polled p{f, tab};
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 20000);
        QVERIFY(p.box());
        QCOMPARE(p.box()->text(), QStringLiteral("Продолжать опрос при сбоях"));
        QVERIFY(!p.box()->isChecked());
        p.box()->click();
        f.sim->inject_read_at(address, sim::Fault::Silence, -1);
        f.sim->clear_log();
        p.start();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(*f.sim, address) >= 3, 20000);
        QVERIFY(!p.idle());
        QTRY_COMPARE_WITH_TIMEOUT(look(p.value()), QStringLiteral("нет ответа (серый)"), 5000);
        const auto counted = [&] {
            const QString t = p.counter()->text();
            return t.startsWith(QStringLiteral("сбоев: ")) ? t.mid(7).toInt() : 0;
        };
        QTRY_VERIFY(counted() >= 2);
        f.sim->clear_faults();
        QTRY_COMPARE_WITH_TIMEOUT(look(p.value()), QString(), 10000);
        QVERIFY(!f.window->status_note->text().contains(QStringLiteral("опрос остановлен")));
        p.stop();
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 10000);
        QVERIFY(dialogs::take_shown().empty());
    }

    void stopsWithoutTheOption_data() { glitch_data(); }
    // Without it one missed reply stops the poll, named in the status line;
    // a poll after a new connect clears that note.
    void stopsWithoutTheOption() {
        QFETCH(int, tab);
        QFETCH(int, address);
        QFETCH(QString, title);
        ConnectedFixture f({}, tab);
        Polled p{f, tab};
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 20000);
        f.sim->inject_read_at(address, sim::Fault::Silence, 1);
        f.sim->clear_log();
        p.start();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(*f.sim, address) >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 10000);
        QCOMPARE(reads_of(*f.sim, address), 1);
        const QString stopped = title + QStringLiteral(": опрос остановлен");
        QVERIFY2(f.window->status_note->text().startsWith(stopped),
                 qPrintable(f.window->status_note->text()));
        dialogs::take_shown();

        QVERIFY(f.click_link(f.tab()->chanel_connection));
        QVERIFY(f.connect_from_tab());
        f.select_tab(tab);
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 20000);
        QVERIFY(f.window->status_note->text().startsWith(stopped));
        const int before = reads_of(*f.sim, address);
        p.start();
        QTRY_VERIFY_WITH_TIMEOUT(reads_of(*f.sim, address) > before, 10000);
        QCOMPARE(f.window->status_note->text(), QString());
        p.stop();
        QTRY_VERIFY_WITH_TIMEOUT(p.idle(), 10000);
    }

    // The adapter pulled: its port's path is gone and nothing answers. The
    // link closes, the bar and the status line say why, the poll ends.
    void portRemoved() {
        GuiFixture f;
        QTemporaryDir dir;
        const QByteArray port = QFile::encodeName(dir.filePath(QStringLiteral("ttyUSB0")));
        QCOMPARE(::symlink(f.sim->port().c_str(), port.constData()), 0);
        f.tab()->COM_port_choice->setEditText(QFile::decodeName(port));
        QVERIFY(f.connect_from_tab());
        f.select_tab(4);
        Tab5 *t = f.window->measure_tab;
        QSignalSpy shown(t, &Tab5::values_shown);
        t->startread();
        QVERIFY(shown.wait(10000));
        QCOMPARE(f.window->status_channel->text(), QStringLiteral("Канал открыт"));
        QCOMPARE(::unlink(port.constData()), 0);
        f.sim->inject(sim::Fault::Silence, -1);
        QTRY_VERIFY_WITH_TIMEOUT(idle(t), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f.window->status_channel->text(), QStringLiteral("Канал закрыт"),
                                  5000);
        QVERIFY(f.wait_link());
        QVERIFY2(f.window->status_note->text().contains(
                     QStringLiteral("порт недоступен: адаптер отключён?")),
                 qPrintable(f.window->status_note->text()));
        QVERIFY(!config::link_open());
        QCOMPARE(f.tab()->chanel_connection->text().remove(u'&'), QStringLiteral("Соединение"));
        // Nothing more goes to the line.
        f.sim->clear_log();
        t->startread();
        QCOMPARE(dialogs::take_shown().size(), size_t(1));  // "Нет соединения"
        QVERIFY(f.sim->log().empty());
    }
};

QTEST_MAIN(TestPollGlitch)
#include "tst_poll_glitch.moc"

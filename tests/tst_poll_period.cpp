// "Период опроса" on the polling tabs: the passes it lets through, a stop or
// a closing window that does not wait for it, and the value kept between
// runs.
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include "engine/remembered.h"
#include "gui_fixture.h"
#include "tabs/doser/doser.h"
#include "tabs/measure/measure.h"
#include "tabs/status/status.h"

namespace {

// Passes in the simulator's log: how often the first request of the first
// pass came again.
int passes(const sim::Simulator &s) {
    const auto log = s.log();
    int n = 0;
    for (const sim::Request &r : log) n += r.address == log.front().address ? 1 : 0;
    return n;
}

QSpinBox *period_box(QWidget *tab) {
    return tab->findChild<QSpinBox *>();
}

}  // namespace

class TestPollPeriod : public QObject {
    Q_OBJECT
private slots:
    void boundsTheRequestRate_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("measurements") << 4;
        QTest::newRow("status") << 5;
    }
    // At 300 ms a pass starts at most every 300 ms; at 0 the line is
    // never idle.
    void boundsTheRequestRate() {
        QFETCH(int, tab);
        ConnectedFixture f({}, tab);
        QWidget *page = f.window->notebook->currentWidget();
        QSpinBox *period = period_box(page);
        QVERIFY(period);
        QCOMPARE(period->value(), 0);
        QPushButton *start = nullptr;
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (QString(b->text()).remove(u'&') == QStringLiteral("Старт чтения")) start = b;
        QVERIFY(start);

        period->setValue(300);
        QElapsedTimer clock;
        clock.start();
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(passes(*f.sim) >= 4, 10000);
        const qint64 elapsed = clock.elapsed();
        const int seen = passes(*f.sim);
        // Passes start at 0, 300, 600, ... ms.
        QVERIFY2(seen <= elapsed / 300 + 1,
                 qPrintable(QStringLiteral("%1 passes in %2 ms").arg(seen).arg(elapsed)));

        period->setValue(0);
        f.sim->clear_log();
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(passes(*f.sim) >= 20, 10000);
        QVERIFY(clock.elapsed() < 20 * 300);
    }

    // A stop, a tab change or a closing window does not wait out a long
    // period.
    void stopIsPrompt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Стоп чтения") << "stop";
        QTest::newRow("another tab") << "tab";
        QTest::newRow("window closes") << "close";
    }
    void stopIsPrompt() {
        QFETCH(QString, how);
        ConnectedFixture f({}, 4);
        Tab5 *t = f.window->measure_tab;
        period_box(t)->setValue(60000);
        t->start_read->click();
        QTRY_VERIFY_WITH_TIMEOUT(passes(*f.sim) == 1, 10000);
        QElapsedTimer clock;
        clock.start();
        if (how == "stop") t->stop_read->click();
        if (how == "tab") f.select_tab(5);
        if (how == "close") {
            f.window->close();
            QCOMPARE(t->poller().flag_read.load(), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(t->poller().flag_read.load() == 0, 2000);
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(passes(*f.sim), 1);
    }

    // The doser's poll keeps the same period; a stop still reads once more
    // at once.
    void doserPollKeepsThePeriod() {
        ConnectedFixture f({}, 2);
        Tab3 *t = f.window->dispenser_tab;
        QSpinBox *period = period_box(t);
        QVERIFY(period);
        period->setValue(60000);
        QPushButton *start = t->findChild<QPushButton *>(QStringLiteral("startread"));
        QTRY_VERIFY_WITH_TIMEOUT(start && start->isEnabled(), 10000);
        f.sim->clear_log();
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(!f.sim->log().empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(t->polling(), 10000);
        // The first pass whole: the log stands still for a while (the next
        // pass is a minute away), however slowly a sanitizer runs it.
        size_t one_pass = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const size_t before = f.sim->log().size();
                QTest::qWait(300);
                one_pass = f.sim->log().size();
                return one_pass == before;
            }(),
            20000);
        QElapsedTimer clock;
        clock.start();
        t->findChild<QPushButton *>(QStringLiteral("stopread"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!t->poll_alive(), 3000);
        QVERIFY(clock.elapsed() < 3000);
        // The pass and the final read, no second pass meanwhile.
        QVERIFY(f.sim->log().size() < 3 * one_pass);
    }

    void rememberedBetweenRuns() {
        QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QCoreApplication::setOrganizationName(QString::fromLatin1(remembered::organisation));
        QCoreApplication::setApplicationName(QString::fromLatin1(remembered::application));
        {
            GuiFixture f;
            period_box(f.window->measure_tab)->setValue(200);
            period_box(f.window->status_tab)->setValue(1500);
        }
        {
            GuiFixture f;
            QCOMPARE(period_box(f.window->measure_tab)->value(), 200);
            QCOMPARE(period_box(f.window->status_tab)->value(), 1500);
            QCOMPARE(period_box(f.window->dispenser_tab)->value(), 0);
        }
        QCoreApplication::setOrganizationName({});
    }
};

QTEST_MAIN(TestPollPeriod)
#include "tst_poll_period.moc"

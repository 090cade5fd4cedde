// The hand-over from a worker to the GUI thread: calls run in posting
// order; routine calls of a burst come in one delivery, no sooner than the
// interval; an urgent call or a hurry brings everything waiting at once.
#include <QTest>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/handover.h"

class TstHandover : public QObject {
    Q_OBJECT
private slots:
    void deliveries_data();
    void deliveries();
};

void TstHandover::deliveries_data() {
    QTest::addColumn<int>("interval_ms");
    QTest::addColumn<QList<bool>>("urgent");  // one post each
    QTest::addColumn<int>("gap_ms");          // between posts
    QTest::addColumn<int>("quiet_ms");        // nothing is delivered before
    QTest::addColumn<int>("deliveries");
    QTest::addColumn<bool>("hurry");  // after the posts
    QTest::newRow("a burst of routine calls")
        << 1000 << QList<bool>{false, false, false, false, false} << 20 << 0 << 1 << false;
    QTest::newRow("routine calls wait for the interval")
        << 10000 << QList<bool>{false, false} << 20 << 300 << 0 << false;
    QTest::newRow("an urgent call brings what waits")
        << 10000 << QList<bool>{false, false, true} << 20 << 0 << 1 << false;
    QTest::newRow("hurried: what waits goes at once")
        << 10000 << QList<bool>{false, false} << 20 << 0 << 1 << true;
    QTest::newRow("no interval: each post at once")
        << 0 << QList<bool>{false, false} << 300 << 0 << 2 << false;
}

void TstHandover::deliveries() {
    QFETCH(int, interval_ms);
    QFETCH(QList<bool>, urgent);
    QFETCH(int, gap_ms);
    QFETCH(int, quiet_ms);
    QFETCH(int, deliveries);
    QFETCH(bool, hurry);
    Handover handover(interval_ms);
    std::vector<int> ran;
    int delivered = 0;
    handover.on_delivered([&] { ++delivered; });
    std::thread worker([&] {
        for (int i = 0; i < int(urgent.size()); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
            handover.post([&ran, i] { ran.push_back(i); },
                          urgent[i] ? Handover::Urgency::now : Handover::Urgency::routine);
        }
        if (hurry) handover.hurry();
    });
    // The GUI thread turns while the worker posts.
    if (quiet_ms > 0) {
        QTest::qWait(quiet_ms);
        worker.join();
        QTest::qWait(quiet_ms);
        QCOMPARE(delivered, 0);
        QVERIFY(ran.empty());
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return delivered >= deliveries; }, 5000));
    worker.join();
    // Nothing more comes.
    QTest::qWait(50);
    QCOMPARE(delivered, deliveries);
    std::vector<int> order(urgent.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    QCOMPARE(ran, order);
}

QTEST_MAIN(TstHandover)
#include "tst_handover.moc"

// Channel sub-tabs whose visibility follows a rule.
#include <QtTest>

#include "engine/channel_notebook.h"
#include "line/config.h"

// Runs a ChannelNotebook against visibility rules the test controls and records the channel
// numbers its callback delivers. The first test changes the rule, calls update_visibility() and
// compares the return value, the reports and the visible tabs with its data row. The others cover
// a direct tab change and the gate on the global tab number.
class TestChannelNotebook : public QObject {
    Q_OBJECT

private slots:
    void hiding_the_selected_channel_reports_once_data();
    void hiding_the_selected_channel_reports_once();
    void users_pick_is_reported();
    void gate_follows_the_main_tab();
};

void TestChannelNotebook::hiding_the_selected_channel_reports_once_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("shown");  // channels 1..shown stay
    QTest::addColumn<QList<int>>("reported");
    QTest::newRow("channel 3 selected, 2 shown") << 3 << 2 << QList<int>{2};
    QTest::newRow("channel 4 selected, 1 shown") << 4 << 1 << QList<int>{1};
    QTest::newRow("channel 2 selected, 2 shown") << 2 << 2 << QList<int>{};
    QTest::newRow("channel 1 selected, all shown") << 1 << 4 << QList<int>{};
}

void TestChannelNotebook::hiding_the_selected_channel_reports_once() {
    QFETCH(int, selected);
    QFETCH(int, shown);
    QFETCH(QList<int>, reported);
    int limit = 4;
    ChannelNotebook n(
        {"Канал 1", "Канал 2", "Канал 3", "Канал 4"}, [&limit](int c) { return c <= limit; }, 7);
    n.show();
    // Selecting before on_selected() keeps this setup step out of seen; tab index 2 is channel 3.
    n.setCurrentIndex(selected - 1);
    QList<int> seen;
    n.on_selected([&seen](int c) { seen << c; });
    // The rule captured limit by reference, so the new bound reaches it without rebuilding the
    // notebook.
    limit = shown;
    QCOMPARE(n.update_visibility(), !reported.isEmpty());
    QCOMPARE(seen, reported);
    for (int c = 1; c <= 4; ++c) QCOMPARE(n.isTabVisible(c - 1), c <= shown);
    QVERIFY(n.channel() <= shown);
}

void TestChannelNotebook::users_pick_is_reported() {
    ChannelNotebook n(
        {"Канал 1", "Канал 2"}, [](int) { return true; }, 7);
    QList<int> seen;
    n.on_selected([&seen](int c) { seen << c; });
    n.setCurrentIndex(1);
    QCOMPARE(seen, QList<int>{2});
    QCOMPARE(n.channel(), 2);
}

void TestChannelNotebook::gate_follows_the_main_tab() {
    ChannelNotebook n(
        {"Канал 1"}, [](int) { return true; }, 7);
    config::tab_num = 7;
    QVERIFY(n.gate());
    config::tab_num = 6;
    QVERIFY(!n.gate());
    // tab_num is global and outlives n, so the test ends by setting it to 0 rather than leaving 6
    // behind.
    config::tab_num = 0;
}

QTEST_MAIN(TestChannelNotebook)
#include "tst_channel_notebook.moc"

// The traffic window over the log's ring, without the line: its rows are
// the ring's, it costs little beside the ring, its saved file is what it
// shows, its filters come back, the ring is read while workers append, and
// its repaints need no other thread.
#include <malloc.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <ctime>
#include <thread>

#include "app/traffic_window.h"
#include "cp1251_oracle.h"
#include "engine/dialogs.h"
#include "engine/text_cells.h"
#include "line/traffic_log.h"
#include "line/traffic_text.h"

using traffic::Entry;
using traffic::Op;
using traffic::Result;

namespace {

// Entry `n` of a made-up session: four tabs in turn, a failure in five,
// frames on all.
Entry made(uint64_t n) {
    Entry e;
    e.time_ms = 1700000000000 + int64_t(n) * 13;
    e.round_trip_us = uint32_t(8000 + n);
    e.op = n % 3 ? Op::read_reg_entry_input : Op::write_discrete_output_type;
    e.address = int32_t(300000 + n);
    e.tab = int8_t(int(n % 4) + 3);  // 3 to 6
    e.result = n % 5 == 2 ? Result::no_answer : Result::ok;
    e.value_count = e.op == Op::read_reg_entry_input ? 2 : 1;
    e.values = {uint16_t(n), 0x4148};
    e.request_len = 8;
    for (int i = 0; i < 8; ++i) e.request[size_t(i)] = uint8_t(n + uint64_t(i));
    e.reply_len = e.result == Result::ok ? 7 : 0;
    return e;
}

void append_made(traffic::Log &log, int count) {
    for (int i = 0; i < count; ++i) log.append(made(log.last_seq() + 1));
}

// Takes batches until the window has caught up with what the log holds.
void catch_up(TrafficWindow &w, const traffic::Log &log) {
    for (size_t i = 0; i <= log.capacity() / 1000 + 1; ++i) w.fetch();
}

// The sequence numbers the window shows, read back from the screen's
// address column.
std::vector<int> shown_addresses(const TrafficWindow &w) {
    std::vector<int> out;
    const auto *m = w.view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out.push_back(m->index(r, traffic::col_address).data().toString().toInt());
    return out;
}

// What the log holds that passes `keep`, as addresses.
template <class Keep>
std::vector<int> held_addresses(const traffic::Log &log, Keep keep) {
    std::vector<int> out;
    for (const Entry &e : log.since(0, log.capacity()))
        if (keep(e)) out.push_back(e.address);
    return out;
}

size_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

class TstTrafficWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The filters are remembered in a settings file of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir_.path());
        QCoreApplication::setOrganizationName(QStringLiteral("flowmon"));
        QCoreApplication::setApplicationName(QStringLiteral("flowmon"));
        // The saver formats times on its job while the window paints. With
        // TZ unset glibc rewrites its zone name on every tzset() under a lock
        // of its own that ThreadSanitizer does not see; a fixed zone makes
        // those calls reads.
        qputenv("TZ", "UTC");
        tzset();
        dialogs::set_answerer([](const dialogs::Shown &) { return true; });
    }
    void init() {
        QSettings().clear();
        traffic::log().clear();
        dialogs::take_shown();
    }
    void cleanup() { QCOMPARE(dialogs::take_shown().size(), size_t(0)); }

    void rows_follow_the_ring();
    void window_weighs_little_beside_the_ring_data();
    void window_weighs_little_beside_the_ring();
    void saved_file_is_what_is_shown_data();
    void saved_file_is_what_is_shown();
    void filters_come_back();
    void bad_stored_filter_falls_back_data();
    void bad_stored_filter_falls_back();
    void ring_read_while_workers_append();
    void configuration_tab_named();
    void repaints_keep_to_the_window_thread_data();
    void repaints_keep_to_the_window_thread();

private:
    QTemporaryDir settings_dir_;
};

void TstTrafficWindow::rows_follow_the_ring() {
    traffic::Log ring(50);
    TrafficWindow w(nullptr, ring);
    w.show();
    append_made(ring, 30);
    w.fetch();
    QCOMPARE(shown_addresses(w), held_addresses(ring, [](const Entry &) { return true; }));

    // Filtered, the ring wraps: the window shows what it still holds.
    w.tab_filter->setCurrentIndex(w.tab_filter->findData(4));
    append_made(ring, 40);
    w.fetch();
    QCOMPARE(ring.first_seq(), uint64_t(21));
    const auto tab4 = [](const Entry &e) { return e.tab == 4; };
    QCOMPARE(shown_addresses(w), held_addresses(ring, tab4));
    w.errors_only->setChecked(true);
    QCOMPARE(shown_addresses(w), held_addresses(ring, [](const Entry &e) {
                 return e.tab == 4 && e.result != Result::ok;
             }));
    QVERIFY(w.view->model()->rowCount() > 0);
    w.errors_only->setChecked(false);

    // Paused, nothing new comes, and rows the ring has let go leave.
    w.pause->click();
    const auto before = shown_addresses(w);
    append_made(ring, 20);
    w.fetch();
    const auto still = held_addresses(
        ring, [&](const Entry &e) { return e.tab == 4 && e.address <= before.back(); });
    QVERIFY(!still.empty() && still.size() < before.size());
    QCOMPARE(shown_addresses(w), still);
    w.pause->click();
    QCOMPARE(shown_addresses(w), held_addresses(ring, tab4));

    // Left behind by more than the ring holds, the window goes on from the
    // oldest entry held, a batch of 1000 a refresh.
    traffic::Log big(3000);
    TrafficWindow b(nullptr, big);
    b.tab_filter->setCurrentIndex(0);  // not the filter remembered from the first
    b.show();
    append_made(big, 5000);
    b.fetch();
    QCOMPARE(b.view->model()->rowCount(), 1000);
    QCOMPARE(b.view->model()->index(0, traffic::col_address).data().toString(),
             QStringLiteral("302001"));
    catch_up(b, big);
    QCOMPARE(shown_addresses(b), held_addresses(big, [](const Entry &) { return true; }));
}

void TstTrafficWindow::window_weighs_little_beside_the_ring_data() {
    QTest::addColumn<int>("tab");
    QTest::newRow("all rows") << -1;
    QTest::newRow("one tab") << 4;
}

// The ring is the only copy: the window's rows, view and filter together
// stay far under one more ring of entries (14 MB).
void TstTrafficWindow::window_weighs_little_beside_the_ring() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizer's allocator does not count as glibc's");
#endif
    QFETCH(int, tab);
    traffic::Log &log = traffic::log();
    append_made(log, int(log.capacity()) + 500);  // every block of the ring made
    const size_t heap_before = heap_in_use();
    {
        TrafficWindow w;
        w.show();
        w.tab_filter->setCurrentIndex(w.tab_filter->findData(tab));
        catch_up(w, log);
        QCoreApplication::processEvents();
        const int expected = tab < 0 ? int(log.capacity()) : int(log.capacity()) / 4;
        QCOMPARE(w.view->model()->rowCount(), expected);
        const double grown = double(heap_in_use()) - double(heap_before);
        QVERIFY2(grown < 4 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
    }
}

void TstTrafficWindow::saved_file_is_what_is_shown_data() {
    QTest::addColumn<bool>("errors_only");
    QTest::addColumn<int>("tab");
    QTest::newRow("all") << false << -1;
    QTest::newRow("errors only") << true << -1;
    QTest::newRow("one tab") << false << 5;
    QTest::newRow("errors of one tab") << true << 5;
}

// Byte for byte the rows on the screen, cell by cell, in cp1251, and the
// library call of the operation's tip last.
void TstTrafficWindow::saved_file_is_what_is_shown() {
    QFETCH(bool, errors_only);
    QFETCH(int, tab);
    append_made(traffic::log(), 2500);  // more than one batch of the saver
    TrafficWindow w;
    w.show();
    w.errors_only->setChecked(errors_only);
    w.tab_filter->setCurrentIndex(w.tab_filter->findData(tab));
    catch_up(w, traffic::log());
    const auto *m = w.view->model();
    QVERIFY(m->rowCount() > 0);

    QString shown =
        traffic::column_titles().join(QLatin1Char(';')) + QStringLiteral(";Вызов библиотеки\r\n");
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
        cells << m->index(r, traffic::col_op).data(Qt::ToolTipRole).toString();
        shown += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("журнал.csv"));
    dialogs::set_save_answerer([&](const QString &, const QStringList &) { return path; });
    w.save_button->click();
    QVERIFY(!w.save_button->isEnabled());
    QTRY_VERIFY(w.save_button->isEnabled());
    dialogs::set_save_answerer({});
    QCOMPARE(dialogs::last_note(), QStringLiteral("Журнал сохранен"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cp1251_of(shown));
}

void TstTrafficWindow::filters_come_back() {
    append_made(traffic::log(), 40);
    {
        TrafficWindow w;
        w.errors_only->setChecked(true);
        w.tab_filter->setCurrentIndex(w.tab_filter->findText(QStringLiteral("Измерения")));
    }
    QCOMPARE(QSettings().value(QStringLiteral("traffic/tab")).toInt(), 4);
    TrafficWindow again;
    again.show();
    QVERIFY(again.errors_only->isChecked());
    QCOMPARE(again.tab_filter->currentText(), QStringLiteral("Измерения"));
    // And the rows are filtered by them.
    QCOMPARE(shown_addresses(again), held_addresses(traffic::log(), [](const Entry &e) {
                 return e.tab == 4 && e.result != Result::ok;
             }));
    QVERIFY(again.view->model()->rowCount() > 0);
}

void TstTrafficWindow::bad_stored_filter_falls_back_data() {
    QTest::addColumn<QString>("errors_only");
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("shown_tab");
    const QString all = QStringLiteral("Все вкладки");
    QTest::newRow("tab out of range") << "true"
                                      << "12" << true << all;
    QTest::newRow("tab not a number") << "false"
                                      << "abc" << false << all;
    QTest::newRow("tab negative") << "true"
                                  << "-5" << true << all;
    QTest::newRow("errors only not a flag") << "maybe"
                                            << "6" << false << "Калибровка";
    QTest::newRow("errors only a number") << "2"
                                          << "" << false << all;
}

void TstTrafficWindow::bad_stored_filter_falls_back() {
    QFETCH(QString, errors_only);
    QFETCH(QString, tab);
    QFETCH(bool, checked);
    QFETCH(QString, shown_tab);
    {
        QSettings settings;
        settings.setValue(QStringLiteral("traffic/errors_only"), errors_only);
        settings.setValue(QStringLiteral("traffic/tab"), tab);
    }
    append_made(traffic::log(), 20);
    TrafficWindow w;
    w.show();
    QCOMPARE(w.errors_only->isChecked(), checked);
    QCOMPARE(w.tab_filter->currentText(), shown_tab);
    const int tab_shown = w.tab_filter->currentData().toInt();
    QCOMPARE(shown_addresses(w), held_addresses(traffic::log(), [&](const Entry &e) {
                 return (!checked || e.result != Result::ok) &&
                        (tab_shown < 0 || e.tab == tab_shown);
             }));
}

// Workers append while the window takes batches and paints rows from the
// ring: every row read is whole and the one asked for.
void TstTrafficWindow::ring_read_while_workers_append() {
    traffic::Log ring(700);
    TrafficWindow w(nullptr, ring);
    w.show();
    w.tab_filter->setCurrentIndex(w.tab_filter->findData(4));
    std::atomic<int> running{3};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&ring, &running, t] {
            for (int i = 0; i < 20000; ++i) {
                Entry e = made(uint64_t(i));
                // Address, values and frame tell the same number.
                e.address = t * 100000 + i;
                e.values = {uint16_t(e.address), uint16_t(e.address >> 16)};
                e.request.fill(uint8_t(e.address));
                ring.append(e);
            }
            --running;
        });
    int checked = 0;
    QString bad;  // asserted once the workers are joined
    while (running > 0 && bad.isEmpty()) {
        w.fetch();
        w.view->viewport()->repaint();
        const auto *m = w.view->model();
        Entry e;
        for (int r = 0; r < m->rowCount() && bad.isEmpty(); r += 37) {
            if (!w.model->entry(r, e)) continue;  // let go since the batch
            if (e.seq != w.model->seq(r) || e.tab != 4 ||
                int(e.values[0] | e.values[1] << 16) != e.address ||
                e.request[7] != uint8_t(e.address))
                bad = QStringLiteral("row %1: entry %2 of address %3")
                          .arg(r)
                          .arg(e.seq)
                          .arg(e.address);
            ++checked;
        }
    }
    for (auto &t : workers) t.join();
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(checked > 0);
    catch_up(w, ring);
    w.fetch();
    QCOMPARE(ring.last_seq(), uint64_t(60000));
    QCOMPARE(shown_addresses(w), held_addresses(ring, [](const Entry &e) { return e.tab == 4; }));
}

// The threads of this process.
int thread_count() {
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// A repaint that hands its fills to Qt's thread pool waits for those threads
// to wake, which on a virtual machine took up to 25 ms while rows came in.
// The style's own scroll bar is the row that shows the check can fail.
// The rows of "Конфигурация" (main tab 10) name their tab, and the filter
// offers it like any other.
void TstTrafficWindow::configuration_tab_named() {
    traffic::Log ring(50);
    TrafficWindow w(nullptr, ring);
    w.show();
    append_made(ring, 4);
    Entry e = made(ring.last_seq() + 1);
    e.tab = 10;
    ring.append(e);
    w.fetch();
    QCOMPARE(traffic::cell_text(e, traffic::col_tab), QStringLiteral("Конфигурация"));
    const int at = w.tab_filter->findText(QStringLiteral("Конфигурация"));
    QVERIFY(at >= 0);
    QCOMPARE(w.tab_filter->itemData(at).toInt(), 10);
    w.tab_filter->setCurrentIndex(at);
    QCOMPARE(shown_addresses(w), held_addresses(ring, [](const Entry &r) { return r.tab == 10; }));
}

void TstTrafficWindow::repaints_keep_to_the_window_thread_data() {
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("pool_expected");
    QTest::newRow("traffic log") << true << false;
    QTest::newRow("a table drawn plainly") << false << false;
    QTest::newRow("the style's scroll bar") << false << true;
}

void TstTrafficWindow::repaints_keep_to_the_window_thread() {
    QFETCH(bool, plain);
    QFETCH(bool, pool_expected);
    traffic::Log ring(5000);
    TrafficWindow w(nullptr, ring);
    QTableView table;
    QTableView *view = w.view;
    if (!plain) {
        view = &table;
        view->setModel(w.view->model());
        if (!pool_expected) draw_plainly(view);
    }
    view->resize(900, 700);
    append_made(ring, 3000);
    catch_up(w, ring);
    QVERIFY(view->model()->rowCount() > 1000);
    view->verticalScrollBar()->setValue(500);
    // No pool thread is left from before.
    QThreadPool::globalInstance()->waitForDone();
    const int before = thread_count();
    // What a new row repaints: the rows and the scroll bar beside them.
    view->viewport()->grab();
    view->verticalScrollBar()->grab();
    QCOMPARE(thread_count() > before, pool_expected);
}

QTEST_MAIN(TstTrafficWindow)
#include "tst_traffic_window.moc"

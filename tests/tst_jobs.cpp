// The job runner and the fair line lock on their own.
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/job_runner.h"
#include "line/cancel.h"
#include "line/fair_mutex.h"

class TestJobs : public QObject {
    Q_OBJECT

private slots:
    void jobs_run_in_order_and_done_follows_their_results();
    void newer_automatic_read_replaces_the_older();
    void cancelled_job_stops_its_attempts_and_its_results();
    void destruction_drops_queued_jobs();
    void lock_is_served_in_order_of_asking();
};

void TestJobs::jobs_run_in_order_and_done_follows_their_results() {
    JobRunner runner;
    QStringList seen;  // GUI thread only
    for (int i = 0; i < 3; ++i) {
        runner.submit(
            [&seen, i](const JobRunner::Context &job) {
                job.post([&seen, i] { seen << QStringLiteral("result %1").arg(i); });
            },
            [&seen, i] { seen << QStringLiteral("done %1").arg(i); });
    }
    QVERIFY(runner.busy());
    QTRY_COMPARE(seen.size(), 6);
    QCOMPARE(seen, (QStringList{"result 0", "done 0", "result 1", "done 1", "result 2", "done 2"}));
    QTRY_VERIFY(!runner.busy());
}

void TestJobs::newer_automatic_read_replaces_the_older() {
    JobRunner runner;
    std::atomic<bool> release{false}, inside{false}, second_ran{false};
    std::atomic<bool> first_saw_cancel{false};
    QStringList seen;
    runner.submit(
        [&](const JobRunner::Context &job) {
            inside = true;
            while (!release.load()) std::this_thread::yield();
            first_saw_cancel = job.cancelled();
            job.post([&seen] { seen << QStringLiteral("late result"); });
        },
        [&seen] { seen << QStringLiteral("done 1"); }, 7);
    QTRY_VERIFY(inside.load());
    runner.submit([&](const JobRunner::Context &) { second_ran = true; },
                  [&seen] { seen << QStringLiteral("done 2"); }, 7);
    // Another key is not touched.
    runner.submit([](const JobRunner::Context &job) { job.post([] {}); },
                  [&seen] { seen << QStringLiteral("done other"); }, 8);
    runner.submit([](const JobRunner::Context &job) { job.post([] {}); },
                  [&seen] { seen << QStringLiteral("done 4"); }, 7);
    release = true;
    QTRY_VERIFY(!runner.busy());
    QTRY_COMPARE(seen.size(), 4);
    QVERIFY(first_saw_cancel.load());
    QVERIFY(!seen.contains(QStringLiteral("late result")));
    QVERIFY(!second_ran.load());
    QCOMPARE(seen.count(QStringLiteral("done 4")), 1);
    QCOMPARE(seen.count(QStringLiteral("done other")), 1);
}

void TestJobs::cancelled_job_stops_its_attempts_and_its_results() {
    JobRunner runner;
    std::atomic<bool> inside{false}, go{false}, cancelled_seen{false};
    bool shown = false, done = false;
    runner.submit(
        [&](const JobRunner::Context &job) {
            inside = true;
            while (!go.load()) std::this_thread::yield();
            // What the access layer asks before each attempt.
            cancelled_seen = line::current_job_cancelled();
            job.post([&shown] { shown = true; });
        },
        [&done] { done = true; });
    QTRY_VERIFY(inside.load());
    QVERIFY(!line::current_job_cancelled());  // not on this thread
    runner.cancel();
    go = true;
    QTRY_VERIFY(done);
    QVERIFY(cancelled_seen.load());
    QVERIFY(!shown);
}

void TestJobs::destruction_drops_queued_jobs() {
    std::atomic<int> ran{0};
    std::atomic<bool> inside{false};
    bool done = false;
    {
        JobRunner runner;
        runner.submit([&](const JobRunner::Context &job) {
            inside = true;
            while (!job.cancelled()) std::this_thread::yield();
            ++ran;
        });
        runner.submit([&](const JobRunner::Context &) { ++ran; }, [&done] { done = true; });
        QTRY_VERIFY(inside.load());
    }
    QCOMPARE(ran.load(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!done);
}

void TestJobs::lock_is_served_in_order_of_asking() {
    FairMutex m;
    std::vector<int> order;
    m.lock();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&m, &order, i] {
            std::lock_guard guard(m);
            order.push_back(i);
        });
        // The next thread asks only once this one waits.
        QTRY_COMPARE(m.queued(), uint64_t(i + 2));
    }
    QVERIFY(!m.try_lock());
    m.unlock();
    for (auto &t : threads) t.join();
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3}));
    QVERIFY(m.try_lock());
    m.unlock();
}

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"

// The data layer over real databases, SQLite and PostgreSQL: completeness
// of a range, the instrument list, daily consumption from the counters,
// records shown as the archive tab shows them, and the views.
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "archive_fixture.h"
#include "core/archive_records.h"
#include "engine/archive_query.h"
#include "engine/completeness.h"
#include "engine/consumption.h"

namespace {

// Archive numbers as the reader and the writer take them; they also index last_ok in an
// instrument's summary.
constexpr int hourly = 0, daily = 1;
// The failed run is stored with this text and three tests expect it back unchanged, so it also
// checks that Cyrillic survives both databases.
const QString read_error = QStringLiteral("ошибка чтения архива (запрос 3 из 5)");

// Builds counters whose channels can be told apart: channel 2 counts twice channel 1 forward, and
// only channel 1 has a reverse counter, a hundredth of the forward one, and a failure time.
// counters(1100, 5) gives forward 1100 and 2200, reverse 11 and 5 s of failure. Channels 3 and 4
// stay at zero.
Counters counters(float forward1, float failure1 = 0) {
    Counters c;
    c.forward = {forward1, 2 * forward1, 0, 0};
    c.reverse = {forward1 / 100, 0, 0, 0};
    // The failure time comes in as a float and is cut to whole seconds.
    c.failure = {uint32_t(failure1), 0, 0, 0};
    return c;
}

// One instrument's hourly archive on 10/11/26: a good run asked 00:00-11:00
// and got all but 06:00 and 07:00 (marked absent); a later run asked
// 12:00-13:00 and failed.
int64_t fill_hours(ArchiveDb &db) {
    const int64_t id = db.instrument(QStringLiteral("ИВК-1 №100"));
    std::vector<ArchiveDb::Row> rows;
    // Hours 6 and 7 get no row, which leaves ten records with counters 100 to 105 and 108 to 111.
    for (int h = 0; h < 12; ++h)
        if (h != 6 && h != 7)
            rows.push_back(totals_row(hourly, at_time("2026-11-10 00:00") + h * 3600,
                                      counters(float(100 + h))));
    // store() returns the number of rows it stored. Any other count than ten becomes -1, which the
    // callers' check for id > 0 turns into a failed test.
    if (db.store(id, rows) != 10) return -1;
    // The good run covers the two hours without a record, and that is what makes them absent
    // rather than never collected.
    add_run(db, id, hourly, QStringLiteral("ok"), at_time("2026-11-10 00:00"),
            at_time("2026-11-10 11:00"));
    // This run must come after the good one: the tests expect it to count as one failed run and
    // its text to be the last error.
    add_run(db, id, hourly, QStringLiteral("failed"), at_time("2026-11-10 12:00"),
            at_time("2026-11-10 13:00"), read_error);
    return id;
}

}  // namespace

// Most tests here follow one path: a fresh database, rows and runs written through ArchiveDb, then
// a separate ArchiveReader on the same target whose answers are compared with numbers worked out
// by hand.
class TestArchiveQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { fixture_.start(); }

    // Qt Test calls a slot ending in _data before the test of the same name and runs that test
    // once per row it adds. The other pairs in this class work the same way.
    void completeness_data() { ArchiveFixture::kinds(); }
    void completeness() {
        // The macro declares target, the database address that both the writer and the reader open
        // below.
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        const int64_t id = fill_hours(db);
        QVERIFY(id > 0);
        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        QString why;
        // The leading :: is needed: inside the class the plain name finds the test slot, which
        // hides the free function. The end of the range is exclusive, so 00:00 to 14:00 gives 14
        // periods, the last starting at 13:00.
        const auto c = ::completeness(reader, id, hourly, at_time("2026-11-10 00:00"),
                                      at_time("2026-11-10 14:00"), &why);
        QVERIFY2(c, qPrintable(why));
        QCOMPARE(c->periods.size(), size_t(14));
        QCOMPARE(c->stored, 10);
        QCOMPARE(c->absent, 2);
        QCOMPARE(c->never_collected, 2);
        const PeriodState expected[14] = {
            PeriodState::stored,          PeriodState::stored,         PeriodState::stored,
            PeriodState::stored,          PeriodState::stored,         PeriodState::stored,
            PeriodState::absent,          PeriodState::absent,         PeriodState::stored,
            PeriodState::stored,          PeriodState::stored,         PeriodState::stored,
            PeriodState::never_collected, PeriodState::never_collected};
        // Periods must come in time order with one entry per hour, whether or not the hour has a
        // record.
        for (int h = 0; h < 14; ++h) {
            QCOMPARE(c->periods[size_t(h)].start, at_time("2026-11-10 00:00") + h * 3600);
            QCOMPARE(c->periods[size_t(h)].state, expected[h]);
        }
        // A never collected period carries the error of the run that failed on it. An absent one
        // has no error, because its run went well.
        QCOMPARE(c->periods[12].error, read_error);
        QCOMPARE(c->periods[6].error, QString());

        // The grid has an entry for each day of the month, so the index is the day of the month
        // less one: grid[9] is 10/11.
        const auto grid = month_grid(*c, hourly, QDate(2026, 11, 1));
        QCOMPARE(grid.size(), size_t(30));
        QCOMPARE(grid[9].day, QDate(2026, 11, 10));
        QCOMPARE(grid[9].stored, 10);
        QCOMPARE(grid[9].absent, 2);
        QCOMPARE(grid[9].never_collected, 2);
        // 11/11 lies outside the range that was asked, so its hours are in none of the three
        // counts, not even among the never collected.
        QCOMPARE(grid[10].stored + grid[10].absent + grid[10].never_collected, 0);

        // A day of the daily archive nobody asked for.
        const auto d = ::completeness(reader, id, daily, at_time("2026-11-10 00:00"),
                                      at_time("2026-11-12 00:00"));
        // The two days are 10/11 and 11/11. The hourly rows and runs of the same instrument do not
        // count for the daily archive.
        QVERIFY(d);
        QCOMPARE(d->never_collected, 2);
        // Archive 10 holds events, not periods, so there is nothing to count and the result is
        // empty.
        QVERIFY(!::completeness(reader, id, 10, 0, 100));
    }

    void instrument_list_data() { ArchiveFixture::kinds(); }
    void instrument_list() {
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        // A failure before the last good run no longer counts.
        add_run(db, db.instrument(QStringLiteral("ИВК-1 №100")), daily, QStringLiteral("failed"),
                std::nullopt, std::nullopt, QStringLiteral("нет ответа прибора"));
        // Called after the daily failure above, so that its good run follows that failure. Only
        // the run that failed at 12:00-13:00 is then left to count.
        const int64_t id = fill_hours(db);
        QVERIFY(id > 0);
        // This instrument has a name but no records, and it is created second, so its place at the
        // head of the list cannot come from the order of creation.
        const int64_t quiet = db.instrument(
            InstrumentIdentity{QStringLiteral("ИВК-2 №7"), QStringLiteral("Котельная 2"), {}, 0});
        QVERIFY(db.seen(quiet, QStringLiteral("10.0.0.5:502"), 7));
        // A failure followed by a good run, in this order, must leave no failed runs. Neither run
        // states a range.
        add_run(db, quiet, hourly, QStringLiteral("failed"), std::nullopt, std::nullopt,
                QStringLiteral("нет ответа прибора"));
        add_run(db, quiet, hourly, QStringLiteral("ok"), std::nullopt, std::nullopt);
        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        QString why;
        const auto list = instruments(reader, hourly, at_time("2026-11-10 00:00"),
                                      at_time("2026-11-10 14:00"), &why);
        QVERIFY2(list, qPrintable(why));
        // An instrument without a single record is still listed.
        QCOMPARE(list->size(), size_t(2));
        // Named ones first.
        const InstrumentSummary &named = list->at(0), &other = list->at(1);
        QCOMPARE(named.name, QStringLiteral("Котельная 2"));
        QCOMPARE(named.last_line, QStringLiteral("10.0.0.5:502"));
        QCOMPARE(named.last_address, 7);
        QVERIFY(named.last_seen.isValid());
        // Nothing is stored for this instrument, so all 14 hours are missing; its good run names
        // no range that could change that.
        QCOMPARE(named.missing, 14);
        QCOMPARE(named.failed_runs, 0);
        QVERIFY(named.last_ok[hourly].isValid());
        QCOMPARE(other.id, id);
        QCOMPARE(other.identification, QStringLiteral("ИВК-1 №100"));
        // Absent and never collected hours both count as missing: 06:00, 07:00, 12:00 and 13:00.
        QCOMPARE(other.missing, 4);
        QCOMPARE(other.failed_runs, 1);
        QCOMPARE(other.last_error, read_error);
        QVERIFY(other.last_ok[hourly].isValid());
        // The daily archive has seen only a failed run, which leaves no time of a last good one.
        QVERIFY(!other.last_ok[daily].isValid());
        // For an archive without periods the list still comes back, and missing is -1, which keeps
        // "cannot be counted" apart from 0, "nothing missing".
        const auto events = instruments(reader, 10, 0, 100);
        QVERIFY(events);
        QCOMPARE(events->at(1).missing, -1);
    }

    void consumption_data() { ArchiveFixture::kinds(); }
    // A day's volume is the counter at the next midnight less the counter at its own midnight. The
    // rows leave different gaps, so that each day shows one way of finding, or not finding, those
    // two readings.
    void consumption() {
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        const int64_t id = db.instrument(QStringLiteral("ИВК-1 №100"));
        std::vector<ArchiveDb::Row> rows;
        // Daily counters of channel 1 (channel 2 twice as much); 05/11 only
        // in the hourly archive, 07/11 nowhere, 08/11 hourly up to 21:00.
        const std::pair<const char *, float> days[] = {
            {"2026-11-01 00:00", 1000.0f}, {"2026-11-02 00:00", 1100.5f},
            {"2026-11-03 00:00", 1250.0f}, {"2026-11-04 00:00", 1400.0f},
            {"2026-11-06 00:00", 1700.0f}, {"2026-11-09 00:00", 2200.0f},
            {"2026-11-10 00:00", 2300.0f}};
        for (const auto &[t, v] : days)
            rows.push_back(totals_row(daily, at_time(t), counters(v, 30)));
        // The 00:00 row, 1520, also closes 04/11: 1520 - 1400 = 120. The day itself runs to the
        // daily counter of 06/11: 1700 - 1520 = 180. Hours 3 and 4 bring 60 s of failure each, 120
        // in all.
        for (int h = 0; h < 24; ++h)
            rows.push_back(totals_row(hourly, at_time("2026-11-05 00:00") + h * 3600,
                                      counters(1520.0f + 5 * h, h == 3 || h == 4 ? 60 : 0)));
        // Hours 22 and 23 are left out. The volume needs only the midnights, 2200 - 2000 = 200,
        // but the failure time is summed from the 22 hours present, 22 * 10 = 220, so the day is
        // still reported as incomplete.
        for (int h = 0; h < 22; ++h)
            rows.push_back(totals_row(hourly, at_time("2026-11-08 00:00") + h * 3600,
                                      counters(2000.0f + 4 * h, 10)));
        QVERIFY2(db.store(id, rows) == int64_t(rows.size()), qPrintable(db.error()));

        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        QString why;
        // With -1 no single instrument is picked. Any day may stand for its month: the 17th gives
        // the 30 days of November.
        const auto all = ::consumption(reader, -1, QDate(2026, 11, 17), &why);
        QVERIFY2(all, qPrintable(why));
        QCOMPARE(all->size(), size_t(1));
        const InstrumentConsumption &c = all->front();
        QCOMPARE(c.days.size(), size_t(30));
        // Volumes and failure time are optional separately, since a day may know its failure time
        // while a midnight counter is missing, as 06/11 and 10/11 do.
        struct Expected {
            int day;
            DaySource source;
            std::optional<double> forward, reverse;
            std::optional<int64_t> failure;
            const char *missing;
        };
        const Expected expected[] = {
            {1, DaySource::daily, 100.5, 1.005, 30, ""},
            {2, DaySource::daily, 149.5, 1.495, 30, ""},
            {3, DaySource::daily, 150.0, 1.5, 30, ""},
            {4, DaySource::daily, 120.0, 1.2, 30, ""},
            {5, DaySource::hourly, 180.0, 1.8, 120, ""},
            {6, DaySource::daily, std::nullopt, std::nullopt, 30,
             "нет показаний на 00:00 07.11.2026"},
            {7, DaySource::none, std::nullopt, std::nullopt, std::nullopt,
             "нет показаний на 00:00 07.11.2026; нет суточной записи и часовых записей"},
            {8, DaySource::hourly, 200.0, 2.0, 220,
             "нет суточной записи; нет часовых записей за 22:00-00:00"},
            {9, DaySource::daily, 100.0, 1.0, 30, ""},
            {10, DaySource::daily, std::nullopt, std::nullopt, 30,
             "нет показаний на 00:00 11.11.2026"},
        };
        for (const Expected &e : expected) {
            const ConsumptionDay &d = c.days[size_t(e.day - 1)];
            QCOMPARE(d.day, QDate(2026, 11, e.day));
            QCOMPARE(d.source, e.source);
            // Presence is compared before the values are read, so that a missing volume fails the
            // test instead of dereferencing an empty optional.
            QCOMPARE(d.channel[0].forward_m3.has_value(), e.forward.has_value());
            if (e.forward) {
                QCOMPARE(*d.channel[0].forward_m3, *e.forward);
                QCOMPARE(*d.channel[1].forward_m3, 2 * *e.forward);
                // The forward counters are multiples of 0.5 and exact in a float, so they are
                // compared directly. The reverse ones, such as 11.005, are not and need a
                // tolerance.
                QVERIFY(qAbs(*d.channel[0].reverse_m3 - *e.reverse) < 1e-4);
            }
            QCOMPARE(d.channel[0].failure_s, e.failure);
            QCOMPARE(d.missing, QString::fromUtf8(e.missing));
        }
        // With neither midnight known, both are named, the earlier first, and the lack of records
        // comes last.
        QCOMPARE(c.days[10].missing,
                 QStringLiteral("нет показаний на 00:00 11.11.2026; нет показаний на 00:00 "
                                "12.11.2026; нет суточной записи и часовых записей"));
        // Days 6, 7, 8 and 10 and the twenty days from 11 to 30. Day 8 counts although it has a
        // volume.
        QCOMPARE(c.incomplete_days, 24);
        QVERIFY(!c.complete());
        // No counter at 01/12: the month is the sum of the days that have a volume.
        QCOMPARE(*c.total[0].forward_m3, 1000.0);
        // Seven daily rows of 30 s, then the hourly sums of 05/11 and 08/11: 550 s. Days 6 and 10
        // add their failure time though they have no volume.
        QCOMPARE(*c.total[0].failure_s, int64_t(30 * 7 + 120 + 220));
        QVERIFY(!c.total[2].failure_s || *c.total[2].failure_s == 0);

        // The month's counters at both ends tell the month whole.
        QCOMPARE(db.store(id, {totals_row(daily, at_time("2026-11-30 00:00"), counters(3000)),
                               totals_row(daily, at_time("2026-12-01 00:00"), counters(3100))}),
                 int64_t(2));
        // The total is now 3100 - 1000 = 2100, the difference of the month's two end counters,
        // although most days in between have no volume of their own.
        const auto one = ::consumption(reader, id, QDate(2026, 11, 1));
        QVERIFY(one);
        QCOMPARE(*one->front().total[0].forward_m3, 2100.0);
        QCOMPARE(*one->front().days[29].channel[0].forward_m3, 100.0);
        // An id no instrument has gives an empty list, not an error.
        QVERIFY(::consumption(reader, id + 1, QDate(2026, 11, 1))->empty());
    }

    void counter_reset_data() { ArchiveFixture::kinds(); }
    void counter_reset() {
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        const int64_t id = db.instrument(QStringLiteral("ИВК-1 №100"));
        QCOMPARE(db.store(id, {totals_row(daily, at_time("2026-11-01 00:00"), counters(5000)),
                               totals_row(daily, at_time("2026-11-02 00:00"), counters(40))}),
                 int64_t(2));
        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        const auto c = ::consumption(reader, id, QDate(2026, 11, 1));
        QVERIFY(c);
        const ConsumptionDay &d = c->front().days[0];
        // The counter falls from 5000 to 40. The day gets no volume rather than -4960, and the
        // reason stands in missing.
        QVERIFY(!d.channel[0].forward_m3);
        QCOMPARE(d.missing, QStringLiteral("показания уменьшились (сброс счётчика)"));
    }

    // Each archive's records read back show the cells they showed when read.
    void records_data() { ArchiveFixture::kinds(); }
    // The expected cells come from decoding the same reply bytes directly, so the test holds
    // storage and reading back to the decoder and not to fixed texts.
    void records() {
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        const int64_t id = db.instrument(QStringLiteral("ИВК-1 №100"));
        const uint32_t now = 1794830400;  // 21/11/26 12:00:00
        sim::Archives archives;
        archives.fill_default(now);
        std::vector<ArchiveDb::Row> rows;
        // Replies are kept per archive in the order they are stored, because they are later
        // compared with the read records by position.
        std::vector<std::vector<uint8_t>> replies[sim::kArchiveCount];
        for (int a = 0; a < sim::kArchiveCount; ++a) {
            // Tries up to 80 keys and stops at three usable replies. For archives kept by time a
            // key is an hour counted from midnight three days before now; for the others it is the
            // record's index.
            for (uint32_t key = 0; key < 80 && replies[a].size() < 3; ++key) {
                const uint32_t k =
                    sim::by_time(a) ? now - (now % 86400) - 86400 * 3 + key * 3600 : key;
                // Archive 2 is asked for one fixed time, 01/10/26 00:00, so another key would only
                // fetch the same record again.
                if (a == 2 && key > 0) break;
                const auto payload = archives.find(a, a == 2 ? 1790812800 : k, now, 0);
                if (!payload) continue;
                const auto reply = reply_of(*payload);
                // Both checks are needed: a reply can count as stored and still decode to an
                // absent row, as archive 3 does with an exception frame.
                if (!archive_line_stored(reply, a) || archive_line_absent(reply, a)) continue;
                // Archives kept by time pass index 0 and false; the others pass their index and
                // true.
                rows.push_back({a, sim::by_time(a) ? 0 : int(k), !sim::by_time(a), reply});
                replies[a].push_back(reply);
            }
        }
        // A situation and a failure still on: no removal time yet.
        for (const int a : {10, 15}) {
            sim::EventRecord still_on;
            still_on.second_time = now - 600;
            still_on.kind = a == 15 ? 1 : 2;
            still_on.number = 3;
            const auto reply = reply_of(still_on.bytes());
            // Index 400 lies beyond the 80 keys tried above, so it cannot meet a record already
            // added.
            rows.push_back({a, 400, true, reply});
            replies[a].push_back(reply);
        }
        QVERIFY2(db.store(id, rows) == int64_t(rows.size()), qPrintable(db.error()));
        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        for (int a = 0; a < sim::kArchiveCount; ++a) {
            if (replies[a].empty()) continue;
            QString why;
            const auto chunk = ::records(reader, id, a, 0, INT64_MAX, &why);
            QVERIFY2(chunk, qPrintable(why));
            QCOMPARE(chunk->size(), int(replies[a].size()));
            for (int r = 0; r < chunk->size(); ++r) {
                // Rows are numbered from 1 within the chunk that was read, whatever index the
                // record has in its archive.
                const QStringList cells =
                    decode_archive_line(replies[a][size_t(r)], a, r + 1).cells;
                QCOMPARE(chunk->cells(r), cells);
            }
        }
        // Starts one hour after the first stored record. Two of the three remain, so the record
        // exactly at the start of the range is included.
        const auto hours =
            ::records(reader, id, hourly, now - (now % 86400) - 86400 * 3 + 3600, INT64_MAX);
        QCOMPARE(hours->size(), 2);
    }

    void views_data() { ArchiveFixture::kinds(); }
    void views() {
        FRESH_DB(target, fixture_);
        ArchiveDb db;
        QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
        const int64_t id = fill_hours(db);
        // Two daily counters give the view one whole day, 10/11, and one day, 11/11, with no
        // counter after it.
        QCOMPARE(db.store(id, {totals_row(daily, at_time("2026-11-10 00:00"), counters(1000, 45)),
                               totals_row(daily, at_time("2026-11-11 00:00"), counters(1100, 5))}),
                 int64_t(2));
        ArchiveReader reader;
        QVERIFY2(reader.open({target, {}}), qPrintable(reader.error()));
        // Runs on the reader's own connection, so the views are queried just as the reader sees
        // the database.
        QSqlQuery q(reader.database());
        QVERIFY2(q.exec("SELECT count(*), min(identification) FROM hourly_records"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 10);
        QCOMPARE(q.value(1).toString(), QStringLiteral("ИВК-1 №100"));
        // Channel 2 counts twice channel 1: 2000, then 2200 m3.
        QVERIFY2(q.exec("SELECT CAST(day AS TEXT), forward_m3, forward_counter_m3, "
                        "failure_time_s FROM daily_consumption WHERE channel = 2 ORDER BY day"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-11-10"));
        QCOMPARE(q.value(1).toDouble(), 200.0);
        QCOMPARE(q.value(2).toDouble(), 2000.0);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-11-11"));
        // There is no counter at 12/11, so the volume of 11/11 is NULL and not 0.
        QVERIFY(q.value(1).isNull());
        // The time of the last good run depends on when the test runs, so only its presence is
        // asked for.
        QVERIFY2(q.exec("SELECT periods_stored, CAST(oldest_period AS TEXT), last_error, "
                        "last_ok IS NOT NULL FROM archive_completeness WHERE archive = 0"),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 10);
        QCOMPARE(q.value(1).toString(), QStringLiteral("2026-11-10 00:00:00"));
        QCOMPARE(q.value(2).toString(), read_error);
        QVERIFY(q.value(3).toBool());
        // Opened again, the views are made again without a fault.
        ArchiveDb again;
        QVERIFY2(again.open({target, {}}), qPrintable(again.error()));
    }

    // A role that may only read reads a current schema: opening writes nothing.
    void read_only_role() {
        const QString target = fixture_.fresh(QStringLiteral("postgres"));
        // Skips only when no PostgreSQL programs are found. If they are there and still no
        // database comes up, the next check fails the test.
        if (target.isEmpty() && PgServer::bin_dir().isEmpty()) QSKIP("PostgreSQL is not installed");
        QVERIFY(!target.isEmpty());
        {
            ArchiveDb db;
            QVERIFY2(db.open({target, {}}), qPrintable(db.error()));
            QVERIFY(fill_hours(db) > 0);
        }
        const QUrl url(target);
        {
            // The block lets admin and q go before removeDatabase(), since Qt warns about a
            // connection that is removed while still in use.
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "grant");
            admin.setHostName(url.host());
            admin.setPort(url.port());
            admin.setUserName(url.userName());
            // The path of the URL starts with a slash, which is not part of the database name.
            admin.setDatabaseName(url.path().mid(1));
            QVERIFY(admin.open());
            QSqlQuery q(admin);
            q.exec("CREATE ROLE reader LOGIN");  // the server's roles outlive a database
            // Must follow the writer's open(): the grant covers only the tables and views that
            // exist at this moment.
            QVERIFY2(q.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"),
                     qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase("grant");
        // Same server and database, only the user differs, so a write during open() would be
        // refused by the server.
        QUrl as_reader(url);
        as_reader.setUserName(QStringLiteral("reader"));
        ArchiveReader reader;
        QVERIFY2(reader.open({as_reader.toString(), {}}), qPrintable(reader.error()));
        const auto list =
            instruments(reader, hourly, at_time("2026-11-10 00:00"), at_time("2026-11-10 14:00"));
        QVERIFY(list && list->size() == 1);
        QCOMPARE(list->front().missing, 4);
    }

    // SQLite normally creates a missing file when it opens it. The reader must refuse instead and
    // leave no empty database behind.
    void refused() {
        ArchiveReader reader;
        QVERIFY(!reader.open({fixture_.path("none.sqlite"), {}}));
        QVERIFY(reader.error().contains(QStringLiteral("нет файла базы данных")));
        QVERIFY(!QFile::exists(fixture_.path("none.sqlite")));
    }

private:
    ArchiveFixture fixture_;
};

QTEST_GUILESS_MAIN(TestArchiveQuery)
#include "tst_archive_query.moc"

/*
 * Reads the archives of the instruments on one line and stores what the database does not have
 * yet. run() first meets all addresses and settles under which identity each is stored, then goes
 * through their archives one at a time. Each archive gets a run record and is handled by time or
 * by record number; both ways work out a range of requests and pass it to read_stored(), which
 * reads on a second thread and stores on the calling one. The line's current address is shared
 * through config::device_num, while foreign_ and going_on_ carry findings from one read to the
 * next.
 */
#include "engine/collect.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/archive_plan.h"
#include "core/checks.h"
#include "line/access.h"
#include "line/archive_read.h"
#include "line/config.h"

namespace {

constexpr int number_channel_reg = 300027;
constexpr int period_archivation_reg = 416388;
// Times of the newest records of the hourly, daily, monthly and free-period
// archives; the temperature archives close their periods with the first two.
constexpr int newest_regs[6] = {332775, 332777, 332779, 332781, 332775, 332777};
// How many periods each by-time archive keeps: a first run without a start
// reads this far back from the newest record. An instrument that keeps more
// gives the rest to a run with --since.
constexpr int64_t depths[6] = {1440, 366, 48, 16384, 1440, 366};
// Indexed by the period code read from the instrument: code 3 is 20 seconds, code 13 an hour.
// by_time() refuses a code past the end.
constexpr int period_seconds[] = {5,    10,    15,    20,    30,    60,    120,
                                  300,  360,   600,   900,   1200,  1800,  3600,
                                  7200, 10800, 14400, 21600, 28800, 43200, 86400};

// A clock moved back for winter time leaves the newest record up to an hour
// behind the one stored: that is still the instrument whose records they are.
constexpr int64_t clock_set_back = 2 * 3600;

// A name and the run of archive numbers it covers: "doser" is 6 to 9. The runs must not overlap,
// or archive_label() would name an archive after the first match.
struct Kind {
    const char *name;
    int first, count;
};
constexpr Kind kinds[] = {{"hourly", 0, 1},      {"daily", 1, 1},       {"monthly", 2, 1},
                          {"free-period", 3, 1}, {"temperature", 4, 2}, {"doser", 6, 4},
                          {"abnormal", 10, 5},   {"failure", 15, 1},    {"mode-change", 16, 1}};

// The position in the table is the archive number. An entry left out would still compile and shift
// those after it, so a new archive needs its entry at the right place.
SubTab sub_tab_of(int archive) {
    constexpr SubTab by_number[archive_count] = {SubTab::hourly,
                                                 SubTab::daily,
                                                 SubTab::monthly,
                                                 SubTab::free_period,
                                                 SubTab::hourly_temperature,
                                                 SubTab::daily_temperature,
                                                 SubTab::doser,
                                                 SubTab::doser,
                                                 SubTab::doser,
                                                 SubTab::doser,
                                                 SubTab::abnormal,
                                                 SubTab::abnormal,
                                                 SubTab::abnormal,
                                                 SubTab::abnormal,
                                                 SubTab::abnormal,
                                                 SubTab::failure,
                                                 SubTab::mode_change};
    return by_number[archive];
}

// The plan the archive tab would make for this archive, from `start`.
ReadPlan plan_of(int archive, int64_t start, int64_t requests, int64_t interval) {
    // `start` is a time for the archives read by time and a record number for the others, which
    // pass 0 as the interval.
    const ReadParams &p = read_params(sub_tab_of(archive));
    ReadPlan plan;
    plan.archive = archive;
    plan.mode = p.mode;
    plan.step = p.step;
    plan.buffer_size = p.buffer_size;
    plan.start = start;
    plan.requests = requests;
    plan.interval = interval;
    return plan;
}

// The size of the ring: by_number() counts its records from 0 to one less than this.
int capacity(int archive) {
    return int(read_params(sub_tab_of(archive)).last_record);
}

}  // namespace

// One unknown name voids the whole list. Repeats and order do not matter: doser, hourly, doser
// gives 0, 6, 7, 8, 9.
std::optional<std::vector<int>> archives_named(const QStringList &names) {
    std::vector<int> archives;
    for (const QString &name : names) {
        const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind &k) {
            return name == QLatin1String(k.name);
        });
        if (kind == std::end(kinds)) return std::nullopt;
        for (int a = kind->first; a < kind->first + kind->count; ++a)
            if (std::find(archives.begin(), archives.end(), a) == archives.end())
                archives.push_back(a);
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

// Archive 7 is "doser-2", counted from 1 within its kind. The two temperature archives have names
// of their own instead of numbers, and a number outside the table still gets a label.
QString archive_label(int archive) {
    for (const Kind &k : kinds) {
        if (archive < k.first || archive >= k.first + k.count) continue;
        QString name = QString::fromLatin1(k.name);
        if (k.first == 4) return archive == 4 ? "hourly-temperature" : "daily-temperature";
        return k.count > 1 ? name + QLatin1Char('-') + QString::number(archive - k.first + 1)
                           : name;
    }
    return QStringLiteral("archive-%1").arg(archive);
}

Collector::Collector(ArchiveDb &db, CollectSettings settings, Progress progress)
    : db_(db), settings_(std::move(settings)), progress_(std::move(progress)) {}

std::vector<ArchiveSummary> Collector::run() {
    config::number_of_retries = std::max(1, settings_.attempts);
    std::vector<ArchiveSummary> out;
    // Every instrument is met before any is read: which texts the line holds
    // twice must be known before the first record is stored under one.
    std::vector<Met> met;
    for (int address : settings_.addresses)
        if (auto m = meet(address, out)) met.push_back(std::move(*m));
    tell_apart(met);
    for (const Met &m : met) collect(m, out);
    close_link_now(config::device_num.load());
    return out;
}

// For a failure before any archive is read: a run is begun and finished at once, and the summary
// carries archive -1. If the database refuses the run as well, the summary still tells the error.
void Collector::failed(int address, const QString &identification, const QString &error,
                       std::vector<ArchiveSummary> &out) {
    RunRecord run;
    run.port = line_name(settings_.link);
    run.address = address;
    run.identification = identification;
    run.outcome = QStringLiteral("failed");
    run.error = error;
    if (const int64_t id = db_.begin_run(run); id >= 0) db_.finish_run(id, run);
    const auto named = settings_.names.find(address);
    out.push_back({address, identification,
                   named != settings_.names.end() ? named->second : QString(), -1, 0, 0, false,
                   error});
}

// Opens the link to one address and asks who answers. A failure is recorded here and gives
// nullopt, so run() simply goes on to the next address. device_num is left at this address, which
// collect() relies on.
std::optional<Collector::Met> Collector::meet(int address, std::vector<ArchiveSummary> &out) {
    LinkSettings link = settings_.link;
    link.address = address;
    config::device_num = address;
    int opened = -1;
    const auto probe = open_and_probe(link, config::number_of_retries.load(), &opened);
    config::return_code = opened;
    // A port that did not open is told apart from an instrument that does not answer, as the two
    // need different remedies.
    if (const QString port = port_failure_text(opened); !port.isEmpty()) {
        failed(address, {}, port.trimmed(), out);
        return std::nullopt;
    }
    if (!probe || *probe == 0) {
        failed(address, {}, QStringLiteral("прибор не отвечает"), out);
        return std::nullopt;
    }
    Met m;
    m.address = address;
    // May be without a value; collect() then assumes four channels, so this does not fail the
    // meeting.
    m.channels = read_discrete_input(number_channel_reg);
    const IdentificationResult answer = identify(link, micros_of(link.wait));
    m.who.identification = visible_nul(parse_answer(answer.answer).trimmed());
    if (m.who.identification.isEmpty()) {
        failed(address, {}, QStringLiteral("прибор не сообщил свою идентификацию"), out);
        return std::nullopt;
    }
    if (const auto named = settings_.names.find(address); named != settings_.names.end())
        m.who.name = named->second;
    return m;
}

// Instruments with a name are left out, as the name already tells them apart. Say 3, 5 and 7 give
// the same text without names, and it was last collected from 5 on this port: 5 keeps the text
// alone, while 3 and 7 also get port and address. If it was last collected elsewhere, all three
// get them. This must come before db_.instrument() is asked for an id.
void Collector::tell_apart(std::vector<Met> &met) {
    std::map<QString, std::vector<int>> unnamed;
    for (const Met &m : met)
        if (m.who.name.isEmpty()) unnamed[m.who.identification].push_back(m.address);
    const QString port = line_name(settings_.link);
    for (const auto &[text, addresses] : unnamed) {
        if (addresses.size() < 2) continue;
        // The text stays with the instrument it was last collected from, if
        // that is one of them; the others are known by where they are.
        const auto last = db_.last_place(text);
        // 0 here means that none of them keeps the text.
        const int keeps = last && last->first == port &&
                                  std::count(addresses.begin(), addresses.end(), last->second)
                              ? last->second
                              : 0;
        for (Met &m : met) {
            if (!m.who.name.isEmpty() || m.who.identification != text || m.address == keeps)
                continue;
            m.who.port = port;
            m.who.address = m.address;
        }
        QStringList list;
        for (int a : addresses) list << QString::number(a);
        const QString kept = keeps ? QStringLiteral(
                                         "прибор по адресу %1 собирается под ней, как до сих пор, "
                                         "остальные — отдельно")
                                         .arg(keeps)
                                   : QStringLiteral("записи каждого хранятся отдельно");
        warnings_ << QStringLiteral(
                         "идентификация «%1» у приборов по адресам %2 одна: %3, по порту %4 и "
                         "адресу. Дайте приборам имена в разделе [names] файла настроек")
                         .arg(text, list.join(QStringLiteral(", ")), kept, port);
    }
}

void Collector::collect(const Met &m, std::vector<ArchiveSummary> &out) {
    // After the meetings the link stands at the last address tried. If that is this instrument, as
    // with a single address, the link is used as it is; otherwise it is opened anew.
    if (config::device_num.load() != m.address) {
        LinkSettings link = settings_.link;
        link.address = m.address;
        config::device_num = m.address;
        const int opened = open_link(link);
        config::return_code = opened;
        if (opened != 0) {
            const QString port = port_failure_text(opened).trimmed();
            return failed(m.address, m.who.identification,
                          port.isEmpty() ? QStringLiteral("порт не открыт (%1)").arg(opened) : port,
                          out);
        }
    }
    // Both the id and the note of where the instrument was seen must succeed before anything is
    // read, or there would be nothing to store the records under.
    const int64_t id = db_.instrument(m.who);
    if (id < 0 || !db_.seen(id, line_name(settings_.link), m.address))
        return failed(m.address, m.who.identification,
                      QStringLiteral("база данных: %1").arg(db_.error()), out);
    // A finding about one instrument must not stop the archives of the next.
    foreign_.clear();

    std::vector<int> archives = settings_.archives;
    if (archives.empty()) {
        // The abnormal-situation archives of channels it does not have stay empty.
        const int shown = m.channels && *m.channels >= 1 && *m.channels <= 4 ? int(*m.channels) : 4;
        // With two channels, 10 and 11 are read and 12 and 13 left out; 14 is read whatever the
        // number. A count outside 1 to 4 is taken as 4. Archives asked for by name skip this
        // choice.
        for (int a = 0; a < archive_count; ++a)
            if (a < 10 || a > 13 || a - 10 < shown) archives.push_back(a);
    }
    for (int a : archives) out.push_back(archive(m.address, id, m.who, a));
}

// Puts a run record around one archive. Once not_continued() has set foreign_, the instrument's
// other archives are refused without a run, since their records might belong to another instrument
// too.
ArchiveSummary Collector::archive(int address, int64_t id, const InstrumentIdentity &who,
                                  int archive) {
    ArchiveSummary s{address, who.identification, who.name, archive, 0, 0, false, {}};
    if (!foreign_.isEmpty()) {
        s.error = QStringLiteral("не прочитан: %1").arg(foreign_);
        return s;
    }
    RunRecord run;
    run.instrument = id;
    run.identification = who.identification;
    run.port = line_name(settings_.link);
    run.address = address;
    run.archive = archive;
    const int64_t run_id = db_.begin_run(run);
    if (run_id < 0) {
        s.error = QStringLiteral("база данных: %1").arg(db_.error());
        return s;
    }
    // Archives 0 to 5 are found by the time of their period, the rest by record number. Both fill
    // in s and the range in `run`, which finish_run() then writes.
    s.ok = archive <= 5 ? by_time(s, run, id) : by_number(s, run, id);
    run.rows = s.rows;
    run.outcome = s.ok ? QStringLiteral("ok") : QStringLiteral("failed");
    run.error = s.error;
    // A run whose end could not be written does not count as good. An error from the reading
    // itself is kept, as it came first.
    if (!db_.finish_run(run_id, run) && s.ok) {
        s.ok = false;
        s.error = QStringLiteral("база данных: %1").arg(db_.error());
    }
    return s;
}

// Reads the time of the newest record, counts back the periods not yet stored or asked for, and
// requests them from the oldest to the newest.
bool Collector::by_time(ArchiveSummary &s, RunRecord &run, int64_t id) {
    const int a = s.archive;
    const auto newest = read_discrete32_input(newest_regs[a]);
    if (!newest) {
        s.error = QStringLiteral("не прочитано время последней записи");
        return false;
    }
    if (*newest <= 0) return true;  // the archive holds nothing yet
    int64_t interval = read_params(sub_tab_of(a)).interval;
    if (a == 3) {
        const auto code = read_16(period_archivation_reg);
        if (!code || *code >= std::size(period_seconds)) {
            s.error = QStringLiteral("не прочитан период архивирования");
            return false;
        }
        interval = period_seconds[*code];
    }
    const bool monthly = a == 2;
    // Months differ in length, so they are counted by the calendar and not in seconds.
    const auto back = [&](int64_t k) {
        return monthly ? add_months(*newest, -k) : *newest - k * interval;
    };
    // Whole periods back from the newest record, so every request names one.
    const auto stored = db_.newest(id, a);
    // With 12:00 stored, a newest record of 11:00 passes and one of 09:00 does not. In the passing
    // case the count below comes to 0, and nothing is read until the instrument's clock is past
    // 12:00.
    if (stored && *newest + clock_set_back < stored->at)
        return not_continued(s, stored->at, *newest);
    // Periods a good run asked for and found without a record stay so: an
    // archive is written in order. Not asked again.
    std::optional<int64_t> after = stored ? std::optional(stored->at) : std::nullopt;
    // A bound ahead of the newest record is left out: it would hide periods that the archive holds
    // now.
    if (const auto asked = db_.asked_up_to(id, a); asked && asked <= *newest)
        after = std::max(after.value_or(*asked), *asked);
    // The bound from the database is exclusive, as that period is done, and `since` is inclusive.
    // Once there is a bound from the database, `since` no longer counts.
    const auto wanted = [&](int64_t k) {
        return after ? back(k) > *after : !settings_.since || back(k) >= *settings_.since;
    };
    int64_t periods = 0;  // requests, the newest included
    if (monthly || (!after && !settings_.since)) {
        // Without a bound of its own, the whole archive is its depth.
        const int64_t bound = after || settings_.since ? INT64_MAX : depths[a];
        while (periods < bound && wanted(periods)) ++periods;
    } else {
        // Counts without a loop. With an hourly interval, a newest record of 13:00 and 10:00 done,
        // the span is 10799 seconds, so 2 + 1 = 3 requests: 11, 12 and 13. With `since` at 10:00
        // it is 10800, so 4, with 10:00 among them. The 1 taken off keeps the done period out.
        const int64_t span = after ? *newest - *after - 1 : *newest - *settings_.since;
        periods = span < 0 ? 0 : span / interval + 1;
    }
    if (periods == 0) return true;
    // The plan starts at the oldest period wanted, so the last request falls on the newest record.
    const ReadPlan plan = plan_of(a, back(periods - 1), periods, interval);
    run.asked_from = plan.start;
    run.asked_to = *newest;
    // A period without a record does not end the read; read_stored() leaves it out by itself.
    return read_stored(s, run, id, plan, 0, periods, [](int64_t, std::span<const uint8_t>) {
        return Keep{true, true};
    });
}

// With nothing stored, reads the ring from record 0 and looks for its end; otherwise goes on from
// the newest stored record. The order of the records in the ring takes the place of a known time.
bool Collector::by_number(ArchiveSummary &s, RunRecord &run, int64_t id) {
    const int a = s.archive;
    const int cap = capacity(a);
    const auto stored = db_.newest(id, a);
    const auto since = settings_.since;
    if (!stored) {
        // A journal is written from record 0 on: an absent record 0 is an
        // empty journal, and two absent records in a row are past the newest
        // (a single one can be a record the instrument left out). A ring that
        // has gone round has none, and is read whole.
        bool absent_before = false;
        // The newest record left out as older than `since`: kept when nothing
        // else is, so that the next run starts after it, not from record 0.
        std::optional<ArchiveDb::Row> newest_old;
        const bool read = read_stored(
            s, run, id, plan_of(a, 0, cap, 0), 0, cap,
            [&](int64_t i, std::span<const uint8_t> reply) {
                if (archive_line_absent(reply, a)) {
                    // With records 0 to 41 present and 42 and 43 absent, the read ends at 43. If
                    // 43 is present, the flag is cleared and the read goes on.
                    const bool end = i == 0 || absent_before;
                    absent_before = true;
                    return Keep{false, !end};
                }
                absent_before = false;
                const uint32_t at = archive_record_time(reply, a);
                if (!since || at >= *since) return Keep{true, true};
                // Of records with the same time the later one in the ring wins, since the next run
                // goes on from its number.
                if (!newest_old || at >= archive_record_time(newest_old->reply, a))
                    newest_old = ArchiveDb::Row{a, int(i), true, {reply.begin(), reply.end()}};
                return Keep{false, true};
            });
        // Only a read that went through and stored nothing needs the old record; after a failed
        // one its error stands.
        if (!read || s.rows > 0 || !newest_old) return read;
        const int64_t kept = db_.store(id, {*newest_old});
        if (kept < 0) {
            s.error = QStringLiteral("база данных: %1").arg(db_.error());
            return false;
        }
        s.rows += kept;
        return true;
    }
    // On from the newest stored, round the ring, while the records are newer;
    // a situation still on is read again, to see whether it has ended.
    const int start = (stored->seq + (stored->open ? 0 : 1)) % cap;
    std::optional<uint32_t> other;  // the start of another record where the open one was
    bool checked = !stored->open;
    const auto keep = [a, at = stored->at, &checked, &other](int64_t,
                                                             std::span<const uint8_t> reply) {
        const bool present = !archive_line_absent(reply, a);
        // Checks the first reply alone, and only where the stored record was open. The same record
        // must still have the same start; another start ends the read with nothing stored. An
        // absent one falls through and ends it as not newer.
        if (!std::exchange(checked, true) && present && archive_record_time(reply, a) != at) {
            other = archive_record_time(reply, a);
            return Keep{false, false};
        }
        // An older record is one the ring has not yet written over, so the new ones end there.
        // Equal times count as newer: two records can share a second, and the open one read again
        // must be stored again.
        const bool newer = present && archive_record_time(reply, a) >= at;
        return Keep{newer, newer};
    };
    // The ring is read in two stretches, to its end and then from 0. With 100 records and a start
    // at 70 these are 30 and 69 requests, 99 in all, stopping short of record 69, which comes just
    // before the start. A start at 0 needs one stretch of 99.
    const int to_end = std::min(cap - start, cap - 1);
    if (!read_stored(s, run, id, plan_of(a, start, to_end, 0), 0, to_end, keep)) return false;
    if (other) return not_continued(s, stored->at, *other);
    // going_on_ still holds the last answer of `keep`: false means the end of the new records was
    // met in the first stretch.
    if (!going_on_ || to_end == cap - 1) return true;
    const int rest = cap - 1 - to_end;
    return read_stored(s, run, id, plan_of(a, 0, rest, 0), 0, rest, keep);
}

// Besides failing this archive, setting foreign_ makes archive() refuse the rest of this
// instrument's. Returns false so that callers can return it directly.
bool Collector::not_continued(ArchiveSummary &s, int64_t stored, int64_t found) {
    foreign_ = QStringLiteral(
                   "записи прибора не продолжают сохранённые (сохранена запись %1, у прибора "
                   "%2): это другой прибор или его архив очищен. Записи не сохранены; чтобы "
                   "собирать их отдельно, дайте прибору имя в разделе [names] файла настроек")
                   .arg(time_text(uint32_t(stored)), time_text(uint32_t(found)));
    s.error = foreign_;
    return false;
}

// `keep` decides for each reply whether it is stored and whether to go on. It runs on the reader
// thread, as do the progress calls and the changes to s.requests, `run` and going_on_; this thread
// alone changes s.rows and s.error. The results of the reader are looked at after join(), so they
// need no lock.
bool Collector::read_stored(ArchiveSummary &s, RunRecord &run, int64_t id, const ReadPlan &plan,
                            int64_t first, int64_t count,
                            const std::function<Keep(int64_t, std::span<const uint8_t>)> &keep) {
    const QString label =
        QStringLiteral("адрес %1, %2").arg(s.address).arg(archive_label(s.archive));
    // The line is read on a thread of its own while this one stores what
    // came before: a commit never holds up the next request. A few batches
    // at most wait, so memory stays flat however long the read.
    constexpr size_t waiting_max = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<ArchiveDb::Row>> waiting;
    bool read_ended = false;
    std::atomic<bool> store_failed{false};
    QString read_error;

    std::thread reader([&] {
        // The member itself, not a copy, so by_number() can see afterwards how the read ended. It
        // is set anew for each call.
        bool &go_on = going_on_;
        go_on = true;
        std::vector<ArchiveDb::Row> rows;
        ArchiveReadHooks hooks;
        // Asked before each request, so a refusal by `keep` or a failed store also stops the read
        // within a batch.
        hooks.before = [&](int64_t) { return go_on && !store_failed.load(); };
        hooks.record = [&](int64_t i, std::span<const uint8_t> reply) {
            ++s.requests;
            const Keep k = keep(i, reply);
            // Taken before the check for absence, as an absent record can be what ends the read.
            go_on = k.go_on;
            if (!k.store || archive_line_absent(reply, plan.archive)) return;
            const int64_t at = archive_record_time(reply, plan.archive);
            if (!run.read_from || at < *run.read_from) run.read_from = at;
            if (!run.read_to || at > *run.read_to) run.read_to = at;
            const bool numbered = plan.mode == 0;
            // Record numbers wrap at 16 bits: a start of 65530 and i = 10 give 4. Records read by
            // time have 0, which the join in daily_consumption looks for.
            const int seq = numbered ? int(uint16_t(uint64_t(plan.start) + uint64_t(i))) : 0;
            rows.push_back({plan.archive, seq, numbered, {reply.begin(), reply.end()}});
        };
        for (int64_t at = first; at < first + count && go_on && !store_failed.load();
             at += settings_.batch) {
            if (progress_)
                progress_(QStringLiteral("%1: %2 из %3").arg(label).arg(at - first).arg(count));
            // The last batch is cut to what is left: 250 requests in batches of 100 go as 100, 100
            // and 50.
            const int64_t n = std::min<int64_t>(settings_.batch, first + count - at);
            const ArchiveReadEnd end = read_archive_requests(plan, at, n, hooks);
            {
                // Handed over before the result is looked at, so the records read ahead of a
                // failure are stored too.
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return waiting.size() < waiting_max; });
                if (!rows.empty()) waiting.push_back(std::exchange(rows, {}));
            }
            changed.notify_all();
            if (end.kind == ArchiveReadEnd::failed) {
                read_error = QStringLiteral("ошибка чтения архива (запрос %1 из %2)")
                                 .arg(end.next - first + 1)
                                 .arg(count);
                break;
            }
        }
        {
            // Set under the lock, or the storing thread could miss it between its test and its
            // wait and then sleep on.
            std::lock_guard guard(lock);
            read_ended = true;
        }
        changed.notify_all();
    });

    for (;;) {
        std::vector<ArchiveDb::Row> batch;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return !waiting.empty() || read_ended; });
            // Nothing waiting after the wait means that the reader has ended; batches still queued
            // at that point are stored first.
            if (waiting.empty()) break;
            batch = std::move(waiting.front());
            waiting.pop_front();
        }
        changed.notify_all();
        // Batches must still be taken out after a failed store, or the reader could wait for room
        // without end and join() would not return.
        if (store_failed.load()) continue;  // the reader is stopping: drain
        // Stored outside the lock, so the reader can queue its next batch during the commit.
        const int64_t stored = db_.store(id, batch);
        if (stored < 0) {
            s.error = QStringLiteral("база данных: %1").arg(db_.error());
            store_failed = true;
            continue;
        }
        s.rows += stored;
    }
    reader.join();
    // A failed store is told ahead of a failed read, as s.error already holds its text. Batches
    // stored earlier stay in the database and in s.rows in both cases.
    if (store_failed.load()) return false;
    if (!read_error.isEmpty()) {
        s.error = read_error;
        return false;
    }
    return true;
}

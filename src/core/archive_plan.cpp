/*
 * Checks the typed inputs of an archive read and turns them into a plan, then works out each
 * request from the plan and its index. plan_read() picks the sub-tab's row of a constant table and
 * goes on by record number or by time; a refusal carries the text for the user in place of a plan.
 * request_args() keeps no state between calls, so any request can be formed on its own.
 */
#include "core/archive_plan.h"

#include <algorithm>

#include "core/checks.h"

namespace {

constexpr int64_t hour = 3600;
constexpr int64_t day = 86400;
constexpr int64_t month30 = 30 * day;  // the month's length when counting requests
constexpr int totals_reply = 67;       // address, function, byte count and 64 bytes
constexpr int free_reply = 51;

// Indexed by SubTab, so the rows must stay in the order of that enum.
constexpr ReadParams params[sub_tab_count] = {
    // archive, choices, mode, step, interval, last record, max requests, reply
    {0, 1, 1, Step::seconds, hour, 0, 0, totals_reply},
    {1, 1, 1, Step::seconds, day, 0, 0, totals_reply},
    {2, 1, 1, Step::month, month30, 0, 0, totals_reply},
    {3, 1, 1, Step::seconds, 0, 0, 14440, free_reply},
    {6, 4, 0, Step::record, 0, 512, 0, totals_reply},
    {10, 5, 0, Step::record, 0, 512, 0, totals_reply},
    {15, 1, 0, Step::record, 0, 60, 0, totals_reply},
    {16, 1, 0, Step::record, 0, 512, 0, totals_reply},
    {4, 1, 1, Step::seconds, hour, 0, 0, totals_reply},
    {5, 1, 1, Step::seconds, day, 0, 0, totals_reply},
    {-1, 0, 0, Step::record, 0, 0, 0, 0},  // cleaning reads nothing
};

PlanResult refuse(const QString &text) {
    return {std::nullopt, text};
}

PlanResult plan_by_number(const ReadParams &p, ReadPlan plan, const ReadInputs &in) {
    const auto first = to_int(in.first);
    if (!first) return refuse(msg::bad_first_record);
    const auto count = to_int(in.count);
    if (!count) return refuse(msg::bad_record_count);
    long long end = 0;
    // Only a sum below the 64-bit range can overflow here: both are capped above.
    const bool sum_low = __builtin_add_overflow(*first, *count, &end);
    // `first` counts from 0: with a last record of 512, first 511 and count 1 end at 512 and pass,
    // while count 2 ends at 513 and is refused. The two single checks come first, so a sum that
    // overflows upwards is refused before `end` is looked at.
    if (*first > p.last_record - 1 || *count > p.last_record || (!sum_low && end > p.last_record))
        return refuse("Запрашиваемые записи находятся за пределами архива");
    // The exact low bits even of a first record beyond 64 bits: only they are sent.
    plan.start = int64_t(*int_pattern(in.first));
    // A zero or negative count is not an error: it makes a plan with no requests.
    plan.requests = std::max<int64_t>(*count, 0);
    return {plan, {}};
}

PlanResult plan_by_time(const ReadParams &p, ReadPlan plan, const ReadInputs &in) {
    if (!pattern_check(in.from)) return refuse("Дата 1 введена неверно");
    if (!pattern_check(in.to)) return refuse("Дата 2 введена неверно");
    const auto from = date_to_seconds(in.from);
    const auto to = date_to_seconds(in.to);
    if (!from || !to) return refuse(!from ? "Дата 1 введена неверно" : "Дата 2 введена неверно");
    if (*to < *from) return refuse("Дата 'До' меньше даты 'От'");
    int64_t interval = p.interval;
    // The typed period is read only where the table sets no interval, so a bad one does not stop
    // the other sub-tabs.
    if (interval == 0) {
        const auto period = to_int(in.period);
        if (!period) return refuse(msg::bad_interval);
        if (*period <= 0) return refuse(msg::period_not_positive);
        interval = *period;
    }
    // Whole intervals only, and at least one request even when both dates are equal. Hourly from
    // 00:00 to 02:30 is 9000 / 3600 = 2 requests, for 00:00 and 01:00. Months are counted as 30
    // days: 01/01/24 to 01/01/25 is 366 days, so 12 requests.
    const int64_t n = std::max<int64_t>((*to - *from) / interval, 1);
    // In the free-period archive a period of 60 s over 10 days gives 14400 requests and passes;
    // over 11 days it gives 15840 and is refused.
    if (p.max_requests > 0 && n > p.max_requests) return refuse("Слишком большое время считывания");
    plan.start = *from;
    plan.interval = interval;
    plan.requests = n;
    return {plan, {}};
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1 to 12, as it indexes the table unchecked.
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

}  // namespace

const ReadParams &read_params(SubTab tab) {
    return params[int(tab)];
}

PlanResult plan_read(SubTab tab, const ReadInputs &inputs) {
    const ReadParams &p = read_params(tab);
    // Must come before the clamp: the cleaning row has 0 choices, which would make the upper bound
    // -1, below the lower one.
    if (p.archive < 0) return refuse("Нет архива");
    ReadPlan plan;
    // A choice out of range takes the nearest archive: for the doser, 6 with 4 choices, a choice
    // of 9 becomes 3 and gives archive 9.
    plan.archive = p.archive + std::clamp(inputs.choice, 0, p.choices - 1);
    plan.mode = p.mode;
    plan.step = p.step;
    plan.buffer_size = p.buffer_size;
    return p.mode == 0 ? plan_by_number(p, plan, inputs) : plan_by_time(p, plan, inputs);
}

QString progress_done_text(int64_t records, int64_t absent) {
    return QStringLiteral("%1: записей %2, из них отсутствуют %3")
        .arg(progress_done)
        .arg(records)
        .arg(absent);
}

int64_t add_months(int64_t seconds, int64_t months) {
    DateFields f = date_fields(seconds);
    // Months counted from year 0, so the carry into the year is a plain division. 31/01/2024 plus
    // 1 is 24289, that is year 2024 and month 2, and the day is cut to 29.
    const int64_t index = int64_t(f.year) * 12 + (f.month - 1) + months;
    f.year = int(index / 12);
    f.month = int(index % 12) + 1;
    f.day = std::min(f.day, days_in_month(f.year, f.month));
    return seconds_of(f);
}

int64_t request_time(const ReadPlan &plan, int64_t i) {
    // Each month is counted from the start, not from the request before, so a cut day does not
    // carry on: from 31 January come 29 February (in a leap year) and then 31 March.
    return plan.step == Step::month ? add_months(plan.start, i) : plan.start + i * plan.interval;
}

ArchiveRequest request_args(const ReadPlan &plan, int64_t i) {
    ArchiveRequest r;
    r.archive = {uint8_t(plan.archive >> 8), uint8_t(plan.archive)};
    r.mode = plan.mode;
    if (plan.step == Step::record) {
        // Added as unsigned numbers, which wrap instead of overflowing: a start of -1 gives 65535,
        // then 0. The high byte goes first, so record 300 is sent as 1, 44.
        const auto number = uint16_t(uint64_t(plan.start) + uint64_t(i));  // low 16 bits
        r.selector = {uint8_t(number >> 8), uint8_t(number)};
        r.selector_size = 2;
        return r;
    }
    const DateFields f = date_fields(request_time(plan, i));
    r.selector = {uint8_t(f.second), uint8_t(f.minute), uint8_t(f.hour),
                  uint8_t(f.day),    uint8_t(f.month),  uint8_t(f.year % 100)};
    r.selector_size = 6;
    return r;
}

QString progress_text(int64_t i, int64_t n) {
    // Multiplied before dividing, or the result would be 0 until the end: request 1 of 3 gives 33.
    // As `i` is below `n`, the text stays under 100. An empty plan shows 0.
    return QStringLiteral("Чтение %1 %").arg(n > 0 ? 100 * i / n : 0);
}

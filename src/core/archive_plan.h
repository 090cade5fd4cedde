// Archive reads as a plan: which archive, how many function-65 requests,
// and the arguments of each request.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "core/messages.h"

// Archive sub-tabs in notebook order.
enum class SubTab {
    hourly,
    daily,
    monthly,
    free_period,
    doser,
    abnormal,
    failure,
    mode_change,
    hourly_temperature,
    daily_temperature,
    cleaning,
};
inline constexpr int sub_tab_count = 11;

enum class Step : uint8_t {
    seconds,  // by time, a fixed interval
    month,    // by time, From plus whole calendar months
    record,   // by record number
};

// The read parameters of one archive sub-tab.
struct ReadParams {
    int archive;  // first archive number; the combo box choice adds to it
    int choices;  // archive numbers selectable on the panel
    int mode;     // 1 by time, 0 by record number
    Step step;
    int64_t interval;      // seconds between by-time requests; 0: the reading period
    int64_t last_record;   // by record number: first + count must stay within this
    int64_t max_requests;  // by time; 0: no limit
    int buffer_size;
};
const ReadParams &read_params(SubTab tab);

// The panel's inputs as the user typed them.
struct ReadInputs {
    QString from, to;  // dd/mm/yy HH:MM:SS
    QString period;    // reading period, seconds
    QString first, count;
    int choice = 0;  // channel or archive choice
};

struct ReadPlan {
    int archive = 0;
    int mode = 0;
    Step step = Step::seconds;
    int buffer_size = 0;
    int64_t requests = 0;
    int64_t start = 0;     // From in seconds, or the first record number's low 64 bits
    int64_t interval = 0;  // seconds, by time
};

// A plan, or the text of the error box (titled read_error_title) that
// refuses the read before anything is sent.
struct PlanResult {
    std::optional<ReadPlan> plan;
    QString error;
};
inline const QString &read_error_title = msg::error_title;
PlanResult plan_read(SubTab tab, const ReadInputs &inputs);

// Arguments of read_archive for one request.
struct ArchiveRequest {
    std::array<uint8_t, 2> archive{};
    std::array<uint8_t, 2> count{0, 1};
    std::array<uint8_t, 6> selector{};  // s, min, h, day, month, yy; or number hi, lo
    int selector_size = 0;
    int mode = 0;
};
// Request `i` (0-based) of the plan.
ArchiveRequest request_args(const ReadPlan &plan, int64_t i);
// Time of request `i` of a by-time plan.
int64_t request_time(const ReadPlan &plan, int64_t i);

// `seconds` plus whole calendar months, the day cut to the month's end.
int64_t add_months(int64_t seconds, int64_t months);

inline const QString progress_idle = QStringLiteral("Пусто...");
inline const QString progress_done = QStringLiteral("Чтение завершено");
// At the end of a whole read: how many records came, how many of them the
// instrument marked absent.
QString progress_done_text(int64_t records, int64_t absent);
// Before request `i` of `n`.
QString progress_text(int64_t i, int64_t n);

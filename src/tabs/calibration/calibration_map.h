// Registers of the calibration tab and of its three calibration procedures.
#pragma once

#include <array>
#include <atomic>

#include "engine/registers.h"
#include "line/config.h"
#include "tabs/shared_lists.h"

namespace calibration_map {

using tabs::frequency_list;

// The first number is channel 1's register and the second the step to the next channel. From
// uz_wall at 449761 to zero_offset at 449817 the fields start 8 apart, which is four channels at a
// step of 2, so a larger step would run into the neighbouring field.
inline constexpr Register zero_offset_channel1_reg{449817, 2, Read::entry, Write::entry,
                                                   format_float5};
inline constexpr Register difference_time_channel1_reg{349473, 2, Read::entry_input, Write::none,
                                                       format_float6};
inline constexpr Register uz_wall_channel1_reg{449761, 2, Read::entry, Write::entry, format_float5};
inline constexpr Register uz_cover_channel1_reg{449769, 2, Read::entry, Write::entry,
                                                format_float5};
// One register per channel: scan_frequency takes 300121 to 300124 and this field 300125 to 300128.
inline constexpr Register optimal_frequency_channel1_reg{300125, 1, Read::discrete_input,
                                                         Write::none};
inline constexpr Register scan_frequency_channel1_reg{300121, 1, Read::discrete_input, Write::none};
inline constexpr Register start_frequency_channel1_reg{400347, 1, Read::discrete, Write::discrete};
inline constexpr Register stop_frequency_channel1_reg{400351, 1, Read::discrete, Write::discrete};
inline constexpr Register rate_uzs_channel1_reg{349545, 2, Read::entry_input, Write::none,
                                                format_float5};
inline constexpr Register rate_uzs_tabl_channel1_reg{449745, 2, Read::entry, Write::entry,
                                                     format_float5};
inline constexpr Register add_relay_channel1_reg{449809, 2, Read::entry, Write::entry,
                                                 format_float5};
inline constexpr Register k1_channel1_reg{449785, 2, Read::entry, Write::entry, format_float5};
inline constexpr Register k2_channel1_reg{449793, 2, Read::entry, Write::entry, format_float5};
inline constexpr Register k3_channel1_reg{449801, 2, Read::entry, Write::entry, format_float5};
inline constexpr Register kp_channel1_reg{449777, 2, Read::entry, Write::entry, format_float5};
inline constexpr Register ks_channel1_reg{449897, 2, Read::entry, Write::entry, format_float5};
// The beam weights belong to the instrument, not to a channel.
inline constexpr Register weight_coef1_reg{449889, 0, Read::entry, Write::entry, format_float7};
// With a step of 0 every channel number leads to the same register. The weights themselves lie 2
// apart, and ks of channel 1 follows directly at 449897.
inline constexpr Register weight_coef2_reg{449891, 0, Read::entry, Write::entry, format_float7};
inline constexpr Register weight_coef3_reg{449893, 0, Read::entry, Write::entry, format_float7};
inline constexpr Register weight_coef4_reg{449895, 0, Read::entry, Write::entry, format_float7};

// The values index fields and initial, so all three must keep the same order. The weights stay
// last, because channel_reads takes everything below weight1.
enum Field {
    zero_offset,
    difference_time,
    uz_wall,
    uz_cover,
    optimal_frequency,
    scan_frequency,
    start_frequency,
    stop_frequency,
    rate_uzs,
    rate_uzs_tabl,
    add_relay,
    k1,
    k2,
    k3,
    kp,
    ks,
    weight1,
    weight2,
    weight3,
    weight4,
};
// One row per Field value, in enum order. Rows with frequency_list hold a choice from that list;
// the others have no list and show a number.
inline constexpr FieldDef fields[] = {
    {"Смещение нуля, мкс", zero_offset_channel1_reg},
    {"Разность времени пролета, мкс", difference_time_channel1_reg},
    {"Скорость УЗ в стенке, км/с", uz_wall_channel1_reg},
    {"Скорость УЗ в покрытии, км/с", uz_cover_channel1_reg},
    {"Оптимальная частота", optimal_frequency_channel1_reg, frequency_list},
    {"Частота сканирования", scan_frequency_channel1_reg, frequency_list},
    {"Начальная частота", start_frequency_channel1_reg, frequency_list},
    {"Конечная частота", stop_frequency_channel1_reg, frequency_list},
    {"Скорость УЗС, км/с", rate_uzs_channel1_reg},
    {"Скорость УЗС табл., км/с", rate_uzs_tabl_channel1_reg},
    {"Доп. задержка, мкс", add_relay_channel1_reg},
    {"К1", k1_channel1_reg},
    {"К2", k2_channel1_reg},
    {"К3", k3_channel1_reg},
    {"Кп", kp_channel1_reg},
    {"Доп. коэффициент Ks", ks_channel1_reg},
    {"Квес.1", weight_coef1_reg},
    {"Квес.2", weight_coef2_reg},
    {"Квес.3", weight_coef3_reg},
    {"Квес.4", weight_coef4_reg},
};
// Matched to fields by position alone: entry 8, "0.000000", belongs to rate_uzs, and entries 11 to
// 15, "1.00000", to k1 through ks.
inline constexpr const char *initial[] = {
    "0.0",       "0.000000", "0.0",     "0.0",     "0.200 МГц", "0.200 МГц", "0.200 МГц",
    "0.200 МГц", "0.000000", "0.00000", "0.00000", "1.00000",   "1.00000",   "1.00000",
    "1.00000",   "1.00000",  "0",       "0",       "0",         "0"};
// Catches a missing or extra entry, but neither two swapped ones nor a Field value added without
// its row.
static_assert(std::size(initial) == std::size(fields));

// Shown afresh, not kept, each time a sub-tab is built.
inline constexpr const char *unread_live_value = "0.000000";

// A channel's read takes every field before the weights, in field order.
inline constexpr auto channel_reads = [] {
    // weight1 is 16, so this holds 0 to 15. A new channel field placed before weight1 joins the
    // read by itself; one placed after it would be left out.
    std::array<int, weight1> out{};
    for (int id = 0; id < weight1; ++id) out[size_t(id)] = id;
    return out;
}();
// Used for the two combo boxes as well as for their read and write, so each id here needs a list
// and a writable register.
inline constexpr int scan_range[] = {start_frequency, stop_frequency};
inline constexpr int weights[] = {weight1, weight2, weight3, weight4};

// The three procedures.
enum Procedure { zero_calibration, sensor_calibration, delay_calibration };
// Sizes the procedures table and the button, alive_ and pending_ arrays of Tab7. A further
// procedure also needs an entry in the start and stop tables of create_channel_calibration.
inline constexpr int procedure_count = 3;

// Command registers: one register both starts (1) and stops (0) a procedure.
// The sensor calibration's lies in the per-channel settings block.
inline constexpr Register startcallibrationnull1_reg{400265, 1, Read::none, Write::discrete};
inline constexpr Register stopcallibrationnull1_reg = startcallibrationnull1_reg;
// The step is 32 here, so channel 2's command is at 400146, whereas the zero and delay commands of
// the four channels lie side by side.
inline constexpr Register startcallibrationsensor1_reg{400114, 32, Read::none, Write::discrete};
inline constexpr Register stopcallibrationsensor1_reg = startcallibrationsensor1_reg;
inline constexpr Register startcallibrationdelay1_reg{400269, 1, Read::none, Write::discrete};
inline constexpr Register stopcallibrationdelay1_reg = startcallibrationdelay1_reg;

// One row describes a procedure completely, so that run_procedure and write_stop serve all three.
// The row is constant; its changing state sits in the config flags it points to, which the GUI
// thread and the worker share.
struct ProcedureDef {
    const char *title;  // its frame
    Register command;
    // The others stopped first by its Start and Stop, when one is in a pass.
    std::span<const Procedure> stops_first;
    // Fields read once after the 1 is accepted, in every pass, and once after the 0. The last
    // group is read even when the 0 failed, but not for a cancelled job.
    std::span<const int> after_start, each_pass, after_stop;
    // The delay calibration marks its pass only once the sub-tab is known
    // to be still the same.
    bool pass_after_subtab_check;
    // The GUI thread raises stop_request and clears running; the worker sees the request at its
    // next check and writes the 0. launch clears the request before a new worker starts. in_pass
    // is set by the worker, and other procedures stop this one only while it is 1.
    std::atomic<int> *stop_request, *running, *in_pass;
};

// The sensor and delay calibrations name each other, so stop_procedure is called with on_behalf
// true for these; otherwise the two would stop each other in endless recursion.
inline constexpr Procedure sensor_stops_first[] = {zero_calibration, delay_calibration};
inline constexpr Procedure delay_stops_first[] = {zero_calibration, sensor_calibration};
inline constexpr int zero_after_start[] = {difference_time, zero_offset};
inline constexpr int zero_each_pass[] = {difference_time};
// Read again after the stop, so the entry shows the offset the instrument then holds.
inline constexpr int zero_after_stop[] = {zero_offset};
// Both values are polled in every pass, so the sensor calibration has no separate reads after its
// start or stop.
inline constexpr int sensor_each_pass[] = {scan_frequency, optimal_frequency};
inline constexpr int delay_after_start[] = {rate_uzs, rate_uzs_tabl, add_relay};
inline constexpr int delay_each_pass[] = {rate_uzs};
inline constexpr int delay_after_stop[] = {rate_uzs_tabl, add_relay};

// Indexed by Procedure, so the rows must keep the enum's order. The title heads the frame and also
// names the procedure in its error messages.
inline const ProcedureDef procedures[procedure_count] = {
    {"Калибровка нуля",
     startcallibrationnull1_reg,
     {},
     zero_after_start,
     zero_each_pass,
     zero_after_stop,
     false,
     &config::flag_stop_callibration,
     &config::flag_read_callibration,
     &config::read_callibration},
    {"Калибровка датчиков",
     startcallibrationsensor1_reg,
     sensor_stops_first,
     {},
     sensor_each_pass,
     {},
     false,
     &config::flag_stop_sensor,
     &config::flag_read_sensor,
     &config::read_sensor},
    {"Калибровка доп. задержки", startcallibrationdelay1_reg, delay_stops_first, delay_after_start,
     delay_each_pass, delay_after_stop, true, &config::flag_stop_delay, &config::flag_read_delay,
     &config::read_delay},
};

}  // namespace calibration_map

// Registers and value lists of the signal settings tab.
#pragma once

#include "engine/registers.h"
#include "tabs/shared_lists.h"

namespace signal_map {

using tabs::frequency_list;

// Here too the position of a text is the register value, so the order of the lists is part of the
// protocol.
inline constexpr const char *type_probe_voltage_list[] = {"низкое", "высокое"};
// The value n gives 20 MHz / (n + 1): value 2 is 20 / 3 = 6.667 MHz.
inline constexpr const char *sampling_rate_list[] = {"20 МГц", "10 МГц", "6,667 МГц", "5 МГц"};
inline constexpr const char *measurements_list[] = {"откл", "вкл"};
inline constexpr const char *ARU_list[] = {"откл", "вкл"};
// Both filter bounds. Not a formula: the steps are the instrument's own.
inline constexpr const char *top_filter_list[] = {
    "0.00 МГц", "0.04 МГц", "0.08 МГц", "0.12 МГц", "0.16 МГц", "0.20 МГц", "0.23 МГц", "0.27 МГц",
    "0.31 МГц", "0.35 МГц", "0.39 МГц", "0.43 МГц", "0.47 МГц", "0.51 МГц", "0.55 МГц", "0.59 МГц",
    "0.62 МГц", "0.66 МГц", "0.70 МГц", "0.74 МГц", "0.78 МГц", "0.82 МГц", "0.85 МГц", "0.90 МГц",
    "0.94 МГц", "0.98 МГц", "1.01 МГц", "1.05 МГц", "1.09 МГц", "1.13 МГц", "1.17 МГц", "1.21 МГц",
    "1.25 МГц", "1.29 МГц", "1.32 МГц", "1.37 МГц", "1.41 МГц", "1.44 МГц", "1.48 МГц", "1.52 МГц",
    "1.56 МГц", "1.60 МГц", "1.64 МГц", "1.68 МГц", "1.72 МГц", "1.76 МГц", "1.80 МГц", "1.83 МГц",
    "1.87 МГц", "1.91 МГц", "1.95 МГц", "1.99 МГц", "2.03 МГц", "2.07 МГц", "2.10 МГц", "2.14 МГц",
    "2.19 МГц", "2.22 МГц", "2.26 МГц", "2.30 МГц", "2.34 МГц", "2.38 МГц", "2.42 МГц", "2.46 МГц",
    "2.50 МГц", "2.53 МГц", "2.57 МГц", "2.61 МГц", "2.65 МГц", "2.70 МГц", "2.73 МГц", "2.77 МГц",
    "2.81 МГц", "2.85 МГц", "2.89 МГц", "2.93 МГц", "2.97 МГц", "3.01 МГц", "3.05 МГц", "3.08 МГц",
    "3.12 МГц", "3.16 МГц", "3.20 МГц", "3.24 МГц", "3.28 МГц", "3.32 МГц", "3.36 МГц", "3.40 МГц",
    "3.44 МГц", "3.48 МГц", "3.51 МГц", "3.55 МГц", "3.60 МГц", "3.63 МГц", "3.67 МГц", "3.71 МГц",
    "3.75 МГц", "3.79 МГц", "3.83 МГц", "3.87 МГц", "3.91 МГц", "3.95 МГц", "3.98 МГц", "4.02 МГц",
    "4.06 МГц", "4.10 МГц", "4.14 МГц", "4.18 МГц", "4.22 МГц", "4.26 МГц", "4.30 МГц", "4.34 МГц",
    "4.38 МГц", "4.41 МГц", "4.45 МГц", "4.49 МГц", "4.53 МГц", "4.57 МГц", "4.60 МГц", "4.64 МГц",
    "4.68 МГц",
};
// Values 0 to 120. The check catches an entry lost or added while editing, which would shift the
// meaning of the values after it.
static_assert(std::size(top_filter_list) == 121);

// Probe voltage and sampling rate belong to the whole instrument: every
// channel's sub-tab shows the same two registers.
inline constexpr Register sampling_rate_reg{400126, 0, Read::discrete, Write::discrete};
// Stride 0 despite the "channel1" in the name, so the channel passed along with a read does not
// move it.
inline constexpr Register probe_voltage_channel1_reg{400125, 0, Read::discrete, Write::discrete};
// Stride 32: each channel has its own block, and channel 3 finds this setting at 400122 + 2 * 32 =
// 400186.
inline constexpr Register measurements_channel1_reg{400122, 32, Read::discrete, Write::discrete};
inline constexpr Register low_filter_channel1_reg{400123, 32, Read::discrete, Write::discrete};
inline constexpr Register top_filter_channel1_reg{400124, 32, Read::discrete, Write::discrete};
// In the same 32-register block as the filters, unlike the probe length, which lies in a table
// with stride 1.
inline constexpr Register reference_lenght_channel1_reg{400127, 32, Read::discrete,
                                                        Write::discrete};
// Four channels side by side: 400305 to 400308, directly followed by the gains from 400309. A
// fifth channel would run into the next setting.
inline constexpr Register probe_lenght_channel1_reg{400305, 1, Read::discrete, Write::discrete};
inline constexpr Register k_device_channel1_reg{400309, 1, Read::discrete, Write::discrete};
inline constexpr Register ARU_channel1_reg{400313, 1, Read::discrete, Write::discrete};
inline constexpr Register probe_frequency_channel1_reg{400317, 1, Read::discrete, Write::discrete};
// Stride 16 for the detection settings: channel 2 has its search start at 432961 + 16 = 432977.
inline constexpr Register start_search_channel1_reg{432961, 16, Read::entry, Write::entry,
                                                    format_float2};
inline constexpr Register end_search_channel1_reg{432963, 16, Read::entry, Write::entry,
                                                  format_float2};
// The two power settings use the 32-bit kinds for both directions; their neighbours, the search
// bounds, are entries with a format.
inline constexpr Register power_limit_channel1_reg{432965, 16, Read::discrete32,
                                                   Write::discrete_32};
inline constexpr Register max_power_channel1_reg{432969, 16, Read::discrete32, Write::discrete_32};
// The gain the instrument reports, read-only. The one the user sets is `k_device_channel1_reg`.
inline constexpr Register k_channel1_reg{300049, 16, Read::discrete_input, Write::none};
inline constexpr Register amplitude_signal_channel1_reg{316501, 1, Read::discrete_input,
                                                        Write::none};
// A 32-bit value fills two 16-bit registers, hence stride 2 where the amplitude has 1: channel 4
// is at 333139 + 3 * 2 = 333145.
inline constexpr Register power_signal_channel1_reg{333139, 2, Read::discrete32_input, Write::none};

// Indexes both `fields` and `initial`, so a new field needs an entry at the same place in all
// three.
enum Field {
    probe_voltage,
    sampling_rate,
    measurements,
    aru,
    k_device,
    probe_lenght,
    reference_lenght,
    probe_frequency,
    low_filter,
    top_filter,
    start_search,
    end_search,
    power_limit,
    max_power,
    k_present,
    power_signal,
    amplitude_signal,
};
// Label, register and, for choices, the list. Both filter bounds point to `top_filter_list`, so
// equal texts mean equal register values.
inline constexpr FieldDef fields[] = {
    {"Напряжение зонда(все каналы)", probe_voltage_channel1_reg, type_probe_voltage_list},
    {"Частота оцифровки(все каналы)", sampling_rate_reg, sampling_rate_list},
    {"Измерения", measurements_channel1_reg, measurements_list},
    {"Включение АРУ", ARU_channel1_reg, ARU_list},
    {"Коэф. усиления уст.", k_device_channel1_reg},
    {"Длина зонда, пер.", probe_lenght_channel1_reg},
    {"Длина эталона", reference_lenght_channel1_reg},
    {"Частота зонда", probe_frequency_channel1_reg, frequency_list},
    {"Fниж фильтра", low_filter_channel1_reg, top_filter_list},
    {"Fверх фильтра", top_filter_channel1_reg, top_filter_list},
    {"Начало зоны поиска, мкс", start_search_channel1_reg},
    {"Конец зоны поиска, мкс", end_search_channel1_reg},
    {"Порог обнаруж. сигнала", power_limit_channel1_reg},
    {"Максимум мощности", max_power_channel1_reg},
    {"Коэф. усиления", k_channel1_reg},
    {"Мощность сигнала", power_signal_channel1_reg},
    {"Амплитуда сигнала", amplitude_signal_channel1_reg},
};
// What the form holds before the first read, as texts and not register values. For a choice the
// text must be spelled as in its list: "10 МГц" is value 1 of `sampling_rate_list`.
inline constexpr const char *initial[] = {
    "низкое",   "10 МГц", "откл", "откл", "0",     "0", "7", "0.200 МГц", "0.00 МГц",
    "0.00 МГц", "0.00",   "0.00", "2500", "20000", "0", "0", "0"};
// Compares the counts only; two entries swapped in `initial` would still compile.
static_assert(std::size(initial) == std::size(fields));

// The device-wide pair, read sampling rate first and written so too.
inline constexpr int probe_reads[] = {sampling_rate, probe_voltage};
// Both registers go out together even if the user changed one of them.
inline constexpr int probe_writes[] = {sampling_rate, probe_voltage};
// The upper bound goes first.
inline constexpr int filter_writes[] = {top_filter, low_filter};
// All fields but the device-wide pair. The filter bounds and the live values are read here too,
// although the additional write lists leave them out.
inline constexpr int additional_reads[] = {
    measurements,     aru,          k_device,        k_present,   probe_frequency, probe_lenght,
    reference_lenght, start_search, end_search,      power_limit, max_power,       low_filter,
    top_filter,       power_signal, amplitude_signal};
// The instrument's firmware takes the additional settings in an order of
// its own per channel.
inline constexpr int additional_writes_1_2[] = {
    measurements,     aru,         k_device,  probe_frequency, probe_lenght,
    reference_lenght, power_limit, max_power, start_search,    end_search};
// Differs from channels 1 and 2 in one place: the maximum power goes before the detection
// threshold.
inline constexpr int additional_writes_3[] = {
    measurements,     aru,       k_device,    probe_frequency, probe_lenght,
    reference_lenght, max_power, power_limit, start_search,    end_search};
// As for channel 3, the maximum goes before the threshold; besides, the reference length moves
// ahead of the probe frequency and probe length. All three lists hold the same ten fields, so a
// new setting has to be added to each.
inline constexpr int additional_writes_4[] = {
    measurements, aru,       k_device,    reference_lenght, probe_frequency,
    probe_lenght, max_power, power_limit, start_search,     end_search};

}  // namespace signal_map

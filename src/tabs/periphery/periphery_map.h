// Registers and value lists of the peripherals tab: the universal output,
// the two current outputs and the resistance thermometer input.
#pragma once

#include "engine/registers.h"

namespace periphery {

// The position of a text is the register value in this and the following lists, so entries may not
// be reordered or dropped: value 2 is "Импульсный".
inline constexpr const char *type_list[] = {"Отключен", "Логический", "Импульсный", "Частотный",
                                            "Отсутствует"};
inline constexpr const char *active_state_list[] = {"Низкий", "Высокий"};
// "Нет" and then eight conditions for each of four channels, 33 entries. Condition k of channel c
// stands at 8 * (c - 1) + k, so "Знак 2" is 8 * 1 + 1 = 9.
inline constexpr const char *exit_parameter_list[] = {
    "Нет",       "Знак 1",    "Нет УЗС 1", "Q>Qв.у. 1", "Q<Qн.у. 1", "Q>Qв.п. 1", "Q<Qн.п. 1",
    "Q>Qmax 1",  "Дозатор 1", "Знак 2",    "Нет УЗС 2", "Q>Qв.у. 2", "Q<Qн.у. 2", "Q>Qв.п. 2",
    "Q<Qн.п. 2", "Q>Qmax 2",  "Дозатор 2", "Знак 3",    "Нет УЗС 3", "Q>Qв.у. 3", "Q<Qн.у. 3",
    "Q>Qв.п. 3", "Q<Qн.п. 3", "Q>Qmax 3",  "Дозатор 3", "Знак 4",    "Нет УЗС 4", "Q>Qв.у. 4",
    "Q<Qн.у. 4", "Q>Qв.п. 4", "Q<Qн.п. 4", "Q>Qmax 4",  "Дозатор 4"};
// "Нет" and then four entries per channel, 17 in all: "V2+" is value 5.
inline constexpr const char *exit_parameter_impuls_list[] = {
    "Нет", "V1+", "V1-",  "|V1|",       "Имп. доз 1", "V2+", "V2-",  "|V2|",      "Имп. доз 2",
    "V3+", "V3-", "|V3|", "Имп. доз 3", "V4+",        "V4-", "|V4|", "Имп. доз 4"};
// Three entries per channel, without the dose pulses, so "Q2+" is value 4 where the pulse list has
// "V2+" at 5. The two lists cannot stand in for each other.
inline constexpr const char *exit_parameter_frequency_list[] = {
    "Нет", "Q1+", "Q1-", "|Q1|", "Q2+", "Q2-", "|Q2|", "Q3+", "Q3-", "|Q3|", "Q4+", "Q4-", "|Q4|"};
inline constexpr const char *state_un_exit_list[] = {"Исправен", "Не исправен"};
// A three-bit field: one bit names its error, several say only that there
// are errors.
inline constexpr const char *error_un_exit_list[] = {"Без ошибок",  "F>Fмакс",     "Имп.>Норма",
                                                     "Есть ошибки", "Нар. границ", "Есть ошибки",
                                                     "Есть ошибки", "Есть ошибки"};

// A register gives its number, its stride, how it is read, how it is written and, for some, a
// format. The stride is 0 throughout this group because there is a single universal output.
inline constexpr Register type_exit_reg{400010, 0, Read::discrete, Write::discrete};
inline constexpr Register active_exit_state_reg{400019, 0, Read::discrete, Write::discrete};
// Registers whose number begins with 3 are read with the `_input` kinds and carry `Write::none`,
// so the fields on them belong in read lists only.
inline constexpr Register state_un_exit_reg{300012, 0, Read::discrete_input, Write::none};
// The value indexes `error_un_exit_list`: 1, 2 and 4 each name one error, while 3, 5, 6 and 7 are
// mixtures, such as 3 = 1 + 2, and give the general text.
inline constexpr Register error_un_exit_reg{300003, 0, Read::discrete_input, Write::none};
inline constexpr Register parameter_un_exit_reg{400046, 0, Read::discrete, Write::discrete};
// Goes by its use, not its name: it backs `exit_pulse_parameter` and is shown through the pulse
// quantity list. The duration in milliseconds is `pulse_duration_reg`.
inline constexpr Register pulse_duration_un_exit_reg{400037, 0, Read::discrete, Write::discrete};
inline constexpr Register parameter_freq_exit_reg{400028, 0, Read::discrete, Write::discrete};
// The pulse duration proper. It has no list in `exit_fields`, so its value is a plain number.
inline constexpr Register pulse_duration_reg{416389, 0, Read::discrete, Write::discrete};
inline constexpr Register qvp_un_exit_reg{449171, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register ki_un_exit_reg{449221, 0, Read::entry, Write::entry, format_float7};
inline constexpr Register qnp_un_exit_reg{449239, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register fmax_un_exit_reg{450177, 0, Read::entry, Write::entry, format_float2};
// A measured value: it is read with the frequency settings but has no place in
// `exit_writes_frequency`.
inline constexpr Register ftec_un_exit_reg{349153, 0, Read::entry_input, Write::none,
                                           format_float2};
inline constexpr Register contst_imp_exit_reg{449153, 0, Read::entry, Write::entry, format_float5};

// The universal output's fields.
enum Exit {
    // The enumerators index `exit_fields`, so the two must keep the same order. Inserting a field
    // in one alone would give the ones after it a wrong label and register.
    exit_type,
    exit_active,
    exit_state,
    exit_errors,
    // The logic, pulse and frequency types each have a parameter field with its own register and
    // list. A type's read and write lists name just the one that belongs to it.
    exit_logic_parameter,
    exit_pulse_parameter,
    exit_frequency_parameter,
    exit_pulse_duration,
    exit_qvp,
    exit_ki,
    exit_qnp,
    exit_fmax,
    exit_ftec,
    exit_constant,
};
// One row per enumerator: label, register and, where values are choices, the list of texts. A row
// without a list holds a number.
inline constexpr FieldDef exit_fields[] = {
    {"Тип", type_exit_reg, type_list},
    {"Активное сост.", active_exit_state_reg, active_state_list},
    {"Сост. ун.вых.", state_un_exit_reg, state_un_exit_list},
    {"Ошибки ун.вых", error_un_exit_reg, error_un_exit_list},
    {"Параметр", parameter_un_exit_reg, exit_parameter_list},
    {"Параметр.", pulse_duration_un_exit_reg, exit_parameter_impuls_list},
    {"Параметр.", parameter_freq_exit_reg, exit_parameter_frequency_list},
    {"Длит. имп., мс", pulse_duration_reg},
    {"Qвп, м3/ч", qvp_un_exit_reg},
    {"Ки, м3/имп", ki_un_exit_reg},
    {"Qнп, м3/ч", qnp_un_exit_reg},
    {"Fmax, Гц", fmax_un_exit_reg},
    {"Fтек, Гц", ftec_un_exit_reg},
    {"Конст.\nпреобр.имп/м3", contst_imp_exit_reg},
};

// What "Прочитать" reads after the type, and what "Записать" writes, by type.
inline constexpr int exit_reads_logic[] = {exit_active, exit_state, exit_errors,
                                           exit_logic_parameter};
// The type is absent because it has to be known before this list can be chosen.
inline constexpr int exit_reads_pulse[] = {
    exit_active,         exit_state, exit_errors, exit_pulse_parameter,
    exit_pulse_duration, exit_qvp,   exit_ki};
// The order differs from that of `exit_writes_frequency`, so neither list can be derived from the
// other by leaving out the read-only fields.
inline constexpr int exit_reads_frequency[] = {
    exit_active,   exit_state, exit_errors, exit_frequency_parameter, exit_qvp, exit_qnp,
    exit_constant, exit_ftec,  exit_fmax};
// The type heads each of the four write lists, ahead of the settings that depend on it. This one
// carries nothing else.
inline constexpr int exit_writes_type[] = {exit_type};
// State and errors are read for this type but left out here, since their registers take no writes.
inline constexpr int exit_writes_logic[] = {exit_type, exit_active, exit_logic_parameter};
inline constexpr int exit_writes_pulse[] = {exit_type,           exit_active, exit_pulse_parameter,
                                            exit_pulse_duration, exit_qvp,    exit_ki};
// `exit_ftec` is left out as read-only; the upper frequency goes before the conversion constant
// and the two flow bounds.
inline constexpr int exit_writes_frequency[] = {
    exit_type, exit_active, exit_frequency_parameter, exit_fmax, exit_constant, exit_qvp, exit_qnp};

// Current outputs: output 2's registers follow output 1's by the stride.
inline constexpr const char *exit1_parameter_list[] = {"Нет", "Q1+",  "Q1-",  "|Q1|", "Q2+",
                                                       "Q2-", "|Q2|", "Q3+",  "Q3-",  "|Q3|",
                                                       "Q4+", "Q4-",  "|Q4|", "t"};
// Value 2 selects "4-20".
inline constexpr const char *exit1_range_list[] = {"0-5", "0-20", "4-20"};
inline constexpr const char *exit1_status_list[] = {"Без ошибок", "Знач. > ВП", "Знач. < НП"};

// Stride 1 interleaves the outputs: 400363 and 400364 hold the parameter of outputs 1 and 2, and
// the range follows at 400365 and 400366.
inline constexpr Register current_exit1_parameter_reg{400363, 1, Read::discrete, Write::discrete};
inline constexpr Register current_exit1_range_reg{400365, 1, Read::discrete, Write::discrete};
// Stride 2 for the thresholds: the upper one is at 450263 for output 1 and 450265 for output 2,
// the lower one at 450267 and 450269.
inline constexpr Register current_exit1_qvp_reg{450263, 2, Read::entry, Write::entry,
                                                format_float3};
inline constexpr Register current_exit1_qnp_reg{450267, 2, Read::entry, Write::entry,
                                                format_float3};
// Read as a discrete value but given no list in `current_fields`, so it is typed as a number, not
// chosen.
inline constexpr Register current_exit1_kfilter_reg{400367, 1, Read::discrete, Write::discrete};
inline constexpr Register current_exit1_status_reg{300036, 1, Read::discrete_input, Write::none};

// Indexes `current_fields`; keep the order of both the same.
enum Current {
    current_parameter,
    current_range,
    current_qvp,
    current_qnp,
    current_kfilter,
    current_status
};
inline constexpr FieldDef current_fields[] = {
    {"Параметр", current_exit1_parameter_reg, exit1_parameter_list},
    {"Диапазон", current_exit1_range_reg, exit1_range_list},
    {"Верхний порог", current_exit1_qvp_reg},
    {"Нижний порог", current_exit1_qnp_reg},
    {"Kфильтра", current_exit1_kfilter_reg},
    {"Статус работы", current_exit1_status_reg, exit1_status_list},
};
// The whole form, status included, for whichever output the caller names.
inline constexpr int current_reads[] = {current_parameter, current_range,   current_qvp,
                                        current_qnp,       current_kfilter, current_status};
// The range goes last here although it is read second. The status is missing because its register
// is read-only.
inline constexpr int current_writes[] = {current_parameter, current_qvp, current_qnp,
                                         current_kfilter, current_range};

// Resistance thermometer. The two control registers encode on and off
// oppositely, hence two lists.
inline constexpr const char *state_temp_list[] = {"ОК", "Откл", "Отказ"};
inline constexpr const char *temp_error_list[] = {"Без ошибок", "Ош. вх. диап.", "Ош. вых. диап.",
                                                  "Отключен", "Ош. ПИ"};
// On is 0 in this register: "Вкл" stands for value 0 of 400355, whereas in `rule_settings_list` it
// stands for value 1 of 400356. Swapping the lists would invert the control.
inline constexpr const char *rule_temp_list[] = {"Вкл", "Откл"};
// Nominal resistance and coefficient together make one choice, so a single value such as 6 means
// "Cu100/1.428".
inline constexpr const char *type_temp_list[] = {"Pt100/1.391", "Pt100/1.385",  "Pt500/1.391",
                                                 "Pt500/1.385", "Pt1000/1.391", "Pt1000/1.385",
                                                 "Cu100/1.428", "Cu100/1.426"};
inline constexpr const char *status_temp_list[] = {"Норма", "R<Rмин", "R>Rмакс", "Откл", "Отказ"};
inline constexpr const char *rule_settings_list[] = {"Откл", "Вкл"};

// Stride 0 in the whole thermometer group: the input exists once.
inline constexpr Register state_temp_reg{300033, 0, Read::discrete_input, Write::none};
inline constexpr Register temp_reg{349179, 0, Read::entry_input, Write::none, format_float3};
inline constexpr Register temp_error_reg{300034, 0, Read::discrete_input, Write::none};
inline constexpr Register rule_reg{400355, 0, Read::discrete, Write::discrete};
// Numbered among the writable registers yet declared `Write::none`: the screen shows the type as a
// label and `temp_settings_writes` skips it.
inline constexpr Register type_temp_reg{400357, 0, Read::discrete, Write::none};
inline constexpr Register rnn_reg{450243, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register rvn_reg{450245, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register status_temp_reg{300035, 0, Read::discrete_input, Write::none};
inline constexpr Register Rmeansure_reg{349181, 0, Read::entry_input, Write::none, format_float2};
// A control separate from `rule_reg`, though both fields carry the label "Управление". The sub-tab
// tells the user which is meant.
inline constexpr Register rule_settings_reg{400356, 0, Read::discrete, Write::discrete};
inline constexpr Register Rop_reg{450247, 0, Read::entry, Write::entry, format_float3};
// KR2 lies below KR1 in the map; the screen takes KR1 first.
inline constexpr Register KR2_reg{450249, 0, Read::entry, Write::entry, format_float6};
// The fields use the order KR1, KR2, KR0, so walking them visits 450251, 450249 and then 450253.
// Neighbouring fields are not neighbouring registers here.
inline constexpr Register KR1_reg{450251, 0, Read::entry, Write::entry, format_float6};
inline constexpr Register KR0_reg{450253, 0, Read::entry, Write::entry, format_float6};
// Backs `temp_rmin`, a resistance in ohms, despite the K in the name; `Kmax_reg` does the same for
// `temp_rmax`.
inline constexpr Register Kmin_reg{450255, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register Kmax_reg{450257, 0, Read::entry, Write::entry, format_float3};

// Indexes `temp_fields`, so both change together. The fields run in the order of the three
// sub-tabs: state to errors, control to the second threshold, then the resistance point.
enum Temp {
    temp_state,
    temp_value,
    temp_errors,
    temp_rule,
    temp_type,
    temp_rnn,
    temp_rvn,
    temp_status,
    temp_rmeasured,
    temp_rule_settings,
    temp_rop,
    temp_kr1,
    temp_kr2,
    temp_kr0,
    temp_rmin,
    temp_rmax,
};
// Two rows share the label "Управление", so a field has to be found by its enumerator and not by
// its label.
inline constexpr FieldDef temp_fields[] = {
    {"Состояние", state_temp_reg, state_temp_list},
    {"Температура, С°", temp_reg},
    {"Ошибки", temp_error_reg, temp_error_list},
    {"Управление", rule_reg, rule_temp_list},
    {"Тип датчикка", type_temp_reg, type_temp_list},
    {"Rнн, Ом", rnn_reg},
    {"Rвн, Ом", rvn_reg},
    {"Статус", status_temp_reg, status_temp_list},
    {"Rизм, Ом", Rmeansure_reg},
    {"Управление", rule_settings_reg, rule_settings_list},
    {"Rоп, Ом", Rop_reg},
    {"Калиб. коэф. KR1", KR1_reg},
    {"Калиб. коэф. KR2", KR2_reg},
    {"Калиб. коэф. KR0", KR0_reg},
    {"Rмин, Ом", Kmin_reg},
    {"Rмакс, Ом", Kmax_reg},
};
// There is no write list to match: all three registers are read-only.
inline constexpr int temp_data_reads[] = {temp_state, temp_value, temp_errors};
inline constexpr int temp_settings_reads[] = {temp_rule, temp_type, temp_rnn, temp_rvn};
// The control goes first, ahead of the thresholds.
inline constexpr int temp_settings_writes[] = {temp_rule, temp_rnn, temp_rvn};
inline constexpr int temp_point_reads[] = {temp_status, temp_rmeasured, temp_rule_settings,
                                           temp_rop,    temp_kr1,       temp_kr2,
                                           temp_kr0,    temp_rmin,      temp_rmax};
// The read list without the status and the measured resistance, which are results and not
// settings. Here too the control is written first.
inline constexpr int temp_point_writes[] = {temp_rule_settings, temp_rop,  temp_kr1, temp_kr2,
                                            temp_kr0,           temp_rmin, temp_rmax};

}  // namespace periphery

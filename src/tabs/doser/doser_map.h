// Registers and value lists of the doser tab. A doser's registers follow
// doser 1's by the stride; the preset doses are shared by all dosers.
#pragma once

#include "engine/registers.h"

namespace doser {

inline constexpr const char *rule_dose_list[] = {"ОТМЕНА", "СТАРТ", "СТОП"};
inline constexpr const char *state_dose_list[] = {"НЕТ ИЗМ.", "ИДЕТ ИЗМ.", "ЗАВЕРШЕНО"};
inline constexpr const char *choice_dose_list[] = {"Уст.",   "Доза 1", "Доза 2", "Доза 3", "Доза 4",
                                                   "Доза 5", "Доза 6", "Доза 7", "Доза 8"};

inline constexpr Register rule_doser1_reg{400273, 1, Read::none, Write::discrete};
inline constexpr Register state_dose_doser1_reg{300023, 1, Read::discrete_input, Write::none};
inline constexpr Register time_dose_doser1_reg{316397, 1, Read::discrete_input, Write::none};
inline constexpr Register volume_dose_doser1_reg{349171, 2, Read::entry_input, Write::none,
                                                 format_float3};
inline constexpr Register choice_dose_doser1_reg{400112, 32, Read::discrete, Write::discrete};
inline constexpr Register value_dose_doser1_reg{449213, 2, Read::entry, Write::entry,
                                                format_float3};

inline constexpr Register current_dose1_reg{449913, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose2_reg{449915, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose3_reg{449917, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose4_reg{449919, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose5_reg{449921, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose6_reg{449923, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose7_reg{449925, 0, Read::entry, Write::entry, format_float3};
inline constexpr Register current_dose8_reg{449927, 0, Read::entry, Write::entry, format_float3};

// One set of values for the whole tab; the doser panels all show them.
enum Field {
    rule,
    state,
    dose_time,
    volume,
    choice,
    set_dose,
    dose1,  // dose1 + k: preset dose k + 1
};
inline constexpr int preset_count = 8;
inline constexpr FieldDef doser_fields[] = {
    {"Управление дозированием", rule_doser1_reg, rule_dose_list},
    {"Состояние дозирования", state_dose_doser1_reg, state_dose_list},
    {"Время дозирования в сек", time_dose_doser1_reg},
    {"Значение изм. объёма", volume_dose_doser1_reg},
    {"Выбор дозы", choice_dose_doser1_reg, choice_dose_list},
    {"Значение дозы, м3", value_dose_doser1_reg},
    {"Доза 1, м3", current_dose1_reg},
    {"Доза 2, м3", current_dose2_reg},
    {"Доза 3, м3", current_dose3_reg},
    {"Доза 4, м3", current_dose4_reg},
    {"Доза 5, м3", current_dose5_reg},
    {"Доза 6, м3", current_dose6_reg},
    {"Доза 7, м3", current_dose7_reg},
    {"Доза 8, м3", current_dose8_reg},
};

// What one poll cycle reads; a full read adds the dose choice and, for
// "Уст.", the set dose.
inline constexpr int poll_reads[] = {state, dose_time, volume};
inline constexpr int preset_doses[] = {dose1,     dose1 + 1, dose1 + 2, dose1 + 3,
                                       dose1 + 4, dose1 + 5, dose1 + 6, dose1 + 7};

// Control commands: their position in rule_dose_list.
enum Command { cancel = 0, start = 1, stop = 2 };

inline constexpr int doser_count = 4;
inline constexpr int dose_list_tab = 5;  // the sub-tab after the dosers

}  // namespace doser

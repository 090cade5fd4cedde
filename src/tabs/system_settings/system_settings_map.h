// Registers and value lists of the system settings tab.
#pragma once

#include "engine/registers.h"
#include "tabs/shared_lists.h"

namespace system_settings {

// The rate row takes this list where the address and RTS rows take a numeric range, so it gives no
// low or high bound.
inline constexpr const char *rate_settings_list[] = {"1200",  "2400",  "4800",  "9600",
                                                     "19200", "38400", "57600", "115200"};
// For display only: the work mode register has Write::none, so no choice from this list is sent.
inline constexpr const char *work_mode_list[] = {"РАБОТА", "СЕРВИС", "НАСТРОЙКА", "ТЕСТ"};

inline constexpr Register adress_settings_reg{400001, 0, Read::discrete, Write::discrete};
inline constexpr Register rate_settings_reg{400002, 0, Read::discrete, Write::discrete};
inline constexpr Register rts_settings_reg{400003, 0, Read::discrete, Write::discrete};
// The value spans two 16-bit registers, 332771 and 332772, which is why the next one starts at
// 332773.
inline constexpr Register second_computer_reg{332771, 0, Read::entry_input, Write::none,
                                              format_int4};
inline constexpr Register primary_computer_reg{332773, 0, Read::entry_input, Write::none,
                                               format_int4};
inline constexpr Register work_mode_reg{300032, 0, Read::discrete_input, Write::none};
inline constexpr Register configuration_reg{300028, 0, Read::discrete_input, Write::none};
// Unlike configuration_reg, an input register that can only be read, this one can also be written.
inline constexpr Register configuration_device_reg{400079, 0, Read::discrete, Write::discrete};
// Has no Field id and no row in settings_fields, so a read has to name the register itself.
inline constexpr Register number_channel_reg{300027, 0, Read::discrete_input, Write::none};
// Commands: a 1 starts them.
inline constexpr Register init_device_reg{400078, 0, Read::none, Write::discrete};
// Read::none: there is no state to read back, so neither read list below names it.
inline constexpr Register null_volume_reg{400083, 0, Read::none, Write::discrete};

// The ids follow the row order of settings_fields: adress is 0, the first row, and null_volume is
// 9, the last. Insert a field at the same place in both, or the later ids point at the wrong rows.
enum Field {
    adress,
    rate,
    rts,
    second_computer,
    primary_computer,
    work_mode,
    configuration,
    configuration_device,
    init_device,
    null_volume,
};
// The range the instrument's address may take: 0 is broadcast, above 247
// is reserved.
inline constexpr int min_address = 1, max_address = 247;
// The full span of one unsigned 16-bit register; 65536 would no longer fit.
inline constexpr int min_rts = 0, max_rts = 65535;

// The empty braces hold the place of the value list, so that the bounds after them land in the
// range members. Two rows share one label; only their ids and registers tell them apart.
inline constexpr FieldDef settings_fields[] = {
    {"Адрес", adress_settings_reg, {}, min_address, max_address},
    {"Скорость, бод", rate_settings_reg, rate_settings_list},
    {"RTS, мс", rts_settings_reg, {}, min_rts, max_rts},
    {"Вторичного вычислителя", second_computer_reg},
    {"Первичного вычислителя", primary_computer_reg},
    {"Режим работы", work_mode_reg, work_mode_list},
    {"Конфигурация прибора", configuration_reg, configuration_list},
    {"Конфигурация прибора", configuration_device_reg, configuration_device_list},
    {"Инициализация", init_device_reg},
    {"Обнуление объёмов", null_volume_reg},
};

// "Прочитать" of the interface frame; the first steps of "Прочитать параметры".
inline constexpr int interface_reads[] = {adress, rate, rts};
// What "Прочитать параметры" reads after the clock.
inline constexpr int value_reads[] = {second_computer, primary_computer, work_mode};

}  // namespace system_settings

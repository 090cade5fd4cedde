// Registers and value lists of the parameters tab: per channel, the pipe and
// sensor installation and the processing of the results.
#pragma once

#include "engine/registers.h"

namespace parameters {

// A position in this list is also the number held in the register, so 1 stands for "Врезные".
// Reordering the texts would change what is read, and would break the pairings and corrections
// below, which use the same positions.
inline constexpr const char *type_sensors_list[] = {"Накладные", "Врезные"};
// Positions run from 0 to 5. Position 0, "пусто", appears in neither the pairings nor the
// corrections, so it selects no variant of its own.
inline constexpr const char *install_scheme_list[] = {"пусто",   "Z-схема", "V-схема",
                                                      "Диаметр", "Хорда",   "U-колено"};
// Fifteen entries, positions 0 to 14. The texts have to stay in the order of the register's
// numbers.
inline constexpr const char *material_list[] = {
    "Ст. углер.", "Ст. нерж",  "Чугун 1",     "Чугун 2",    "Латунь",
    "Полистирол", "Полиамид",  "Стекло пир.", "Стекло кр.", "Стекло фл.",
    "Стекло кв.", "Полихлор.", "Плексиглас",  "Тефлон",     "Другой"};
// Not interchangeable with the wall materials, although many texts are the same: "Стекло пир." is
// 1 here and 7 there.
inline constexpr const char *material_cover_list[] = {
    "Нет",      "Стекло пир.", "Стекло кр.", "Стекло фл.", "Стекло кв.", "Полистирол",
    "Полиамид", "Полихлор.",   "Полиэтилен", "Плексиглас", "Тефлон",     "Другое"};
inline constexpr const char *type_filter_list[] = {"Среднее", "Фильтр 1 пор.", "Фильтр 2 пор."};
// Position 0 is the minus sign and position 1 the plus sign.
inline constexpr const char *sign_stream_list[] = {"-", "+"};

// Channel 1's address; the others follow by the stride.
inline constexpr Register type_sensors_channel1_reg{400097, 32, Read::discrete, Write::discrete};
// With a stride of 32 the four channels are at 400098, 400130, 400162 and 400194.
inline constexpr Register install_scheme_channel1_reg{400098, 32, Read::discrete, Write::discrete};
inline constexpr Register material_channel1_reg{400099, 32, Read::discrete, Write::discrete};
inline constexpr Register material_cover_channel1_reg{400100, 32, Read::discrete, Write::discrete};
inline constexpr Register median_channel1_reg{400101, 32, Read::discrete, Write::discrete};
inline constexpr Register limit_kdt_channel1_reg{400103, 32, Read::discrete, Write::discrete};
inline constexpr Register sign_stream_channel1_reg{400106, 32, Read::discrete, Write::discrete};
// A stride of 1 puts the four channels side by side, at 400245 to 400248, unlike the discrete
// settings above.
inline constexpr Register type_filter_channel1_reg{400245, 1, Read::discrete, Write::discrete};
// The stride here is 16, so channel 2 is at 416435 and channel 4 at 416467.
inline constexpr Register average_channel1_reg{416419, 16, Read::discrete, Write::discrete};
inline constexpr Register inertia_time_channel1_reg{416485, 1, Read::discrete, Write::discrete};
// From here on the fields are entries with a text format. Their addresses lie at least two apart
// and the channels 96 apart: channel 2 of this register is at 449361, past the last channel 1
// address of this group, 449335.
inline constexpr Register l_channel1_reg{449265, 96, Read::entry, Write::entry, format_float2};
inline constexpr Register thicknessmaterial_channel1_reg{449267, 96, Read::entry, Write::entry,
                                                         format_float2};
inline constexpr Register thickness_cover_channel1_reg{449269, 96, Read::entry, Write::entry,
                                                       format_float2};
inline constexpr Register d_out_label_channel1_reg{449271, 96, Read::entry, Write::entry,
                                                   format_float2};
inline constexpr Register d_pea_channel1_reg{449273, 96, Read::entry, Write::entry, format_float2};
inline constexpr Register ax_base_channel1_reg{449275, 96, Read::entry, Write::entry,
                                               format_float2};
inline constexpr Register d_in_channel1_reg{449277, 96, Read::entry, Write::entry, format_float2};
inline constexpr Register base_device_channel1_reg{449279, 96, Read::entry, Write::entry,
                                                   format_float2};
// A different register from ax_base, which is at 449275. Variant 3 uses this one, and variants 0
// to 2 use the other.
inline constexpr Register axial_base_channel1_reg{449281, 96, Read::entry, Write::entry,
                                                  format_float2};
inline constexpr Register viscosity_channel1_reg{449285, 96, Read::entry, Write::entry,
                                                 format_float4};
inline constexpr Register Roughness_channel1_reg{449287, 96, Read::entry, Write::entry,
                                                 format_float5};
inline constexpr Register phase_velocity_channel1_reg{449291, 96, Read::entry, Write::entry,
                                                      format_float5};
inline constexpr Register k_average_time_channel1_reg{449331, 96, Read::entry, Write::entry,
                                                      format_float3};
inline constexpr Register max_rate_channel1_reg{449333, 96, Read::entry, Write::entry,
                                                format_float4};
inline constexpr Register k_average_dt_channel1_reg{449335, 96, Read::entry, Write::entry,
                                                    format_float3};
// From here to the end the layout is grouped by field instead of by channel. Four channels with a
// stride of 2 take 449833 to 449840, and the next field starts at 449841.
inline constexpr Register acceleration_channel1_reg{449833, 2, Read::entry, Write::entry,
                                                    format_float3};
inline constexpr Register cutoff_channel1_reg{449841, 2, Read::entry, Write::entry, format_float3};
inline constexpr Register low_stage_channel1_reg{449849, 2, Read::entry, Write::entry,
                                                 format_float3};
// The channels of this last field are at 449857, 449859, 449861 and 449863.
inline constexpr Register top_stage_channel1_reg{449857, 2, Read::entry, Write::entry,
                                                 format_float3};

// The values index both fields and initial_texts, so the three must keep the same order. For
// example, d_out is 13, and fields[13] is the "D наружный, мм" row. The enum is unscoped so that
// its names can stand in the int lists below.
enum Field {
    type_sensors,
    install_scheme,
    material,
    material_cover,
    median,
    limit_kdt,
    sign_stream,
    type_filter,
    average,
    inertia_time,
    l,
    thicknessmaterial,
    thickness_cover,
    d_out,
    d_pea,
    ax_base,
    d_in,
    base_device,
    axial_base,
    viscosity,
    roughness,
    phase_velocity,
    k_average_time,
    max_rate,
    k_average_dt,
    acceleration,
    cutoff,
    low_stage,
    // Position 28, the last of 29. A field added after it needs a row in fields and a text in
    // initial_texts as well.
    top_stage,
};

// Rows in the order of the enum. A third item makes the field a choice from that list. Without it
// the list is empty, and the panel shows a text entry.
inline constexpr FieldDef fields[] = {
    {"Тип датчиков", type_sensors_channel1_reg, type_sensors_list},
    {"Схема установки", install_scheme_channel1_reg, install_scheme_list},
    {"Материал стенки", material_channel1_reg, material_list},
    {"Материал покрытия", material_cover_channel1_reg, material_cover_list},
    {"Медиана", median_channel1_reg},
    {"Порог Kdt, %", limit_kdt_channel1_reg},
    {"Знак потока", sign_stream_channel1_reg, sign_stream_list},
    {"Тип фильтрации", type_filter_channel1_reg, type_filter_list},
    {"Среднее", average_channel1_reg},
    {"Время инерции, с.", inertia_time_channel1_reg},
    {"L окружности, мм", l_channel1_reg},
    {"Толщина стенки, мм", thicknessmaterial_channel1_reg},
    {"Толщина покрытия, мм", thickness_cover_channel1_reg},
    {"D наружный, мм", d_out_label_channel1_reg},
    {"D в пл. ПЭА, мм", d_pea_channel1_reg},
    {"Осевая база, мм", ax_base_channel1_reg},
    {"D внутренний, мм", d_in_channel1_reg},
    {"База прибора, мм", base_device_channel1_reg},
    {"Аксиальная база, мм", axial_base_channel1_reg},
    {"Вязкость, сСт", viscosity_channel1_reg},
    {"Шероховатость, мм", Roughness_channel1_reg},
    {"Фазовая скорость", phase_velocity_channel1_reg},
    {"Коэф. уср. врем. пр.", k_average_time_channel1_reg},
    {"Макс скорость потока, м/с", max_rate_channel1_reg},
    {"Коэф. уср. dt", k_average_dt_channel1_reg},
    {"Ускорение, м/с2", acceleration_channel1_reg},
    {"Отсечка, м3/ч", cutoff_channel1_reg},
    {"Нижняя установка, м3/ч", low_stage_channel1_reg},
    {"Верхняя установка, м3/ч", top_stage_channel1_reg},
};

// Shared by the four channels until a read replaces them; in field order.
inline constexpr const char *initial_texts[] = {
    "Накладные", "Z-схема", "Ст. углер.", "Нет",    "0",      "0",       "-",    "Среднее",
    "0",         "0",       "1.00",       "1.00",   "1.00",   "1.00",    "1.00", "1.00",
    "1.00",      "1.00",    "1.00",       "1.0000", "1.0000", "1.00000", "0",    "0.0000",
    "0.000",     "0.000",   "0.000",      "0.000",  "0.000"};
// Compares only the lengths, so two swapped rows would still compile. The text of a list field
// must also match a list entry exactly, because positions are found by text: "Накладные" and
// "Z-схема" give the pair 0 and 1, and so variant 0 for the first build.
static_assert(std::size(initial_texts) == std::size(fields));

// Valid sensor type and scheme pairs (list positions) and the variant of
// "Основные параметры" each selects.
struct Pairing {
    // Position in type_sensors_list.
    int type;
    // Position in install_scheme_list.
    int scheme;
    // Index into variants, 0 to 3.
    int panel;
};
// Both schemes of type 0 share variant 0, while each scheme of type 1 has its own. The row {1, 4,
// 2} is "Врезные" with "Хорда". A pair without a row ends a channel read before any further
// register is read.
inline constexpr Pairing pairings[] = {{0, 1, 0}, {0, 2, 0}, {1, 3, 1}, {1, 4, 2}, {1, 5, 3}};

// Invalid pairs that a rebuild of an existing panel mends.
struct Correction {
    int type;
    int scheme;
    // Replaces the scheme only; the type is kept as picked.
    int corrected_scheme;
    // Must agree with the variant that pairings gives for the mended pair, since the build looks
    // that pair up again and the result there wins.
    int panel;
};
// Going from "Накладные" with "Z-схема" to "Врезные" gives the pair 1 and 1, which becomes scheme
// 3, "Диаметр", with variant 1. Together with pairings this covers schemes 1 to 5 for both types.
// Scheme 0 is left as it is.
inline constexpr Correction corrections[] = {
    {0, 3, 2, 0}, {0, 4, 2, 0}, {0, 5, 2, 0}, {1, 1, 3, 1}, {1, 2, 3, 1}};

// "Основные параметры" by variant: the fields on screen, what a channel
// read takes and the order of the write after the type and scheme.
inline constexpr int shown_0[] = {l,
                                  d_out,
                                  d_pea,
                                  material,
                                  thicknessmaterial,
                                  material_cover,
                                  thickness_cover,
                                  ax_base,
                                  roughness,
                                  viscosity,
                                  phase_velocity};
// For type 1 with scheme 3. Unlike variant 0 it has no wall material and no cover rows, but it
// adds the device base.
inline constexpr int shown_1[] = {l,           d_out,   d_pea,     thicknessmaterial,
                                  base_device, ax_base, roughness, viscosity};
inline constexpr int shown_2[] = {l, d_out, thicknessmaterial, base_device, ax_base};
// The only variant with the inner diameter; the other three show the outer one.
inline constexpr int shown_3[] = {d_in, base_device, axial_base, viscosity};

// The same eleven fields as shown_0, with viscosity taken before roughness. A field that is shown
// but missing here would keep its old text after a channel read.
inline constexpr int reads_0[] = {l,
                                  d_out,
                                  d_pea,
                                  material,
                                  thicknessmaterial,
                                  material_cover,
                                  thickness_cover,
                                  ax_base,
                                  viscosity,
                                  roughness,
                                  phase_velocity};
// Variant 1 also takes the phase velocity it does not show.
inline constexpr int reads_1[] = {l,       d_out,     d_pea,     thicknessmaterial, base_device,
                                  ax_base, viscosity, roughness, phase_velocity};
// The same fields in the same order as on screen.
inline constexpr int reads_2[] = {l, d_out, thicknessmaterial, base_device, ax_base};
inline constexpr int reads_3[] = {d_in, base_device, axial_base, viscosity};

// Type and scheme lead every one of the four write lists. The processing write leaves them out, so
// a picked pair reaches the channel only through the main settings write.
inline constexpr int writes_0[] = {type_sensors,
                                   install_scheme,
                                   l,
                                   d_out,
                                   d_pea,
                                   material,
                                   thicknessmaterial,
                                   material_cover,
                                   thickness_cover,
                                   ax_base,
                                   viscosity,
                                   roughness,
                                   phase_velocity};
// Sends ax_base before base_device, the reverse of the screen and the read. The phase velocity is
// read for this variant but not written back.
inline constexpr int writes_1[] = {type_sensors, install_scheme,    l,       d_out,
                                   d_pea,        thicknessmaterial, ax_base, base_device,
                                   viscosity,    roughness};
inline constexpr int writes_2[] = {type_sensors,      install_scheme, l,          d_out,
                                   thicknessmaterial, ax_base,        base_device};
// Here too the base order is reversed: axial_base goes out before base_device.
inline constexpr int writes_3[] = {type_sensors, install_scheme, d_in,
                                   axial_base,   base_device,    viscosity};

// The spans only point at the arrays above, which have static storage and so outlive every use.
struct Variant {
    std::span<const int> shown;
    std::span<const int> reads;
    std::span<const int> writes;
};
// The row number is the panel value in pairings and corrections and the index kept in
// shown_panel_. Rows may not be reordered without changing those tables, and a new variant needs a
// row here before a pairing can name it.
inline constexpr Variant variants[] = {
    {shown_0, reads_0, writes_0},
    {shown_1, reads_1, writes_1},
    {shown_2, reads_2, writes_2},
    {shown_3, reads_3, writes_3},
};

// "Обработка результатов": two columns on screen, one read order and one
// write order (the two coefficients go out in the opposite order).
inline constexpr int processing_left[] = {median,       average,   type_filter,
                                          k_average_dt, limit_kdt, k_average_time};
// These seven fields and the six of the left column make up the thirteen that are read and
// written. A field added to a column has to go into both lists below too.
inline constexpr int processing_right[] = {inertia_time, acceleration, cutoff,     max_rate,
                                           low_stage,    top_stage,    sign_stream};
// The left column from top to bottom, then the right one. A channel read takes these after the
// registers of the variant.
inline constexpr int processing_reads[] = {
    median,       average, type_filter, k_average_dt, limit_kdt, k_average_time, inertia_time,
    acceleration, cutoff,  max_rate,    low_stage,    top_stage, sign_stream};
// The same thirteen fields as the read. k_average_time moves up from sixth place to fourth, ahead
// of k_average_dt and limit_kdt, so this list cannot be replaced by the read list without changing
// the order of the writes.
inline constexpr int processing_writes[] = {
    median,       average, type_filter, k_average_time, k_average_dt, limit_kdt,  inertia_time,
    acceleration, cutoff,  max_rate,    low_stage,      top_stage,    sign_stream};

}  // namespace parameters

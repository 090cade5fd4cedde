/*
 * Lists what a configuration reads and writes. A static table of blocks ties a tab's field table
 * to functions giving its read order and write sequences, and units() expands it for a channel
 * count into one unit per instrument, output or channel. Those functions take the values known so
 * far, because type fields decide which registers follow: exit_reads and main_reads give a short
 * list first and a longer one once the types are known.
 */
#include "tabs/configuration/config_fields.h"

#include "engine/form.h"
#include "tabs/calibration/calibration_map.h"
#include "tabs/doser/doser_map.h"
#include "tabs/parameters/parameters_map.h"
#include "tabs/periphery/periphery_map.h"
#include "tabs/shared_lists.h"
#include "tabs/signal/signal_map.h"
#include "tabs/system_settings/system_settings_map.h"

namespace configuration {

namespace {

using Ids = std::vector<int>;
using Sequences = std::vector<Ids>;

// `order` without the measurements it also takes.
Ids settings_of(std::span<const FieldDef> fields, std::span<const int> order) {
    // Ids index `fields` directly, so `order` must belong to the same tab's table; another tab's
    // ids would pick wrong fields or run past the end.
    Ids out;
    for (int id : order)
        if (is_setting(fields[size_t(id)])) out.push_back(id);
    return out;
}

Ids join(Ids head, const Ids &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The list position of a known text, or -1.
int position(const Known &known, int id, std::span<const char *const> list) {
    // A field not yet known and a text outside the list both give -1. The match is on the shown
    // text, so `list` must be the one that text was taken from.
    const auto it = known.find(id);
    if (it == known.end()) return -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (it->second == text(list[i])) return int(i);
    return -1;
}

// The order is a template argument, so each instantiation is an ordinary function that fits the
// pointers in Block.
template <auto &Order>
Ids plain_reads(const Known &) {
    return {std::begin(Order), std::end(Order)};
}

template <auto &Fields, auto &Order>
Ids setting_reads(const Known &) {
    return settings_of(Fields, Order);
}

// Each order of the pack becomes a sequence of its own: three orders give three sequences, not one
// joined list.
template <auto &...Orders>
Sequences plain_writes(const Known &, int) {
    return {Ids(std::begin(Orders), std::end(Orders))...};
}

// ---- Peripherals -----------------------------------------------------------

namespace pe = periphery;

// Works in two steps: with the type unknown it asks for the type alone, and with it known it adds
// that type's settings. Position 0 or an unlisted text leaves `rest` empty, so the type stands
// alone again.
Ids exit_reads(const Known &known) {
    if (!known.count(pe::exit_type)) return {pe::exit_type};
    std::span<const int> rest;
    switch (position(known, pe::exit_type, pe::type_list)) {
        case 1:
            rest = pe::exit_reads_logic;
            break;
        case 2:
            rest = pe::exit_reads_pulse;
            break;
        case 3:
            rest = pe::exit_reads_frequency;
            break;
        default:
            break;
    }
    return join({pe::exit_type}, settings_of(pe::exit_fields, rest));
}

// The case numbers are positions in pe::type_list and must stay in step with exit_reads. Any other
// position, -1 included, falls back to the sequence exit_writes_type.
Sequences exit_writes(const Known &known, int) {
    std::span<const int> order = pe::exit_writes_type;
    switch (position(known, pe::exit_type, pe::type_list)) {
        case 1:
            order = pe::exit_writes_logic;
            break;
        case 2:
            order = pe::exit_writes_pulse;
            break;
        case 3:
            order = pe::exit_writes_frequency;
            break;
        default:
            break;
    }
    return {Ids(order.begin(), order.end())};
}

// ---- Calibration -----------------------------------------------------------

namespace ca = calibration_map;

// Each entry of a channel has its own "Ввод"; the scan range one "Запись".
Sequences calibration_writes(const Known &, int) {
    using namespace ca;
    return {{zero_offset},
            {uz_wall},
            {uz_cover},
            {start_frequency, stop_frequency},
            {rate_uzs_tabl},
            {add_relay},
            {k1},
            {k2},
            {k3},
            {kp},
            {ks}};
}

// ---- Parameters ------------------------------------------------------------

namespace pa = parameters;

// Turns the two list positions into the panel of the matching pairing, which the callers use as an
// index into pa::variants; -1 means that no pairing matches.
int variant_of(const Known &known) {
    const int type = position(known, pa::type_sensors, pa::type_sensors_list);
    const int scheme = position(known, pa::install_scheme, pa::install_scheme_list);
    for (const pa::Pairing &p : pa::pairings)
        if (p.type == type && p.scheme == scheme) return p.panel;
    return -1;
}

Ids main_reads(const Known &known) {
    const Ids pair{pa::type_sensors, pa::install_scheme};
    const int v = variant_of(known);
    // An invalid pair ends the tab's read as well.
    if (v < 0) return pair;
    const auto &reads = pa::variants[size_t(v)].reads;
    // Starting with the same pair makes this list an extension of the one returned before the pair
    // was known.
    return join(pair, settings_of(pa::fields, reads));
}

Sequences main_writes(const Known &known, int) {
    const int v = variant_of(known);
    // Without a variant there is no sequence at all, so not even the pair itself is offered for
    // writing.
    if (v < 0) return {};
    const auto &w = pa::variants[size_t(v)].writes;
    return {Ids(w.begin(), w.end())};
}

// ---- Signal ----------------------------------------------------------------

namespace si = signal_map;

// The filter sequence precedes the channel's own one. Channels 1 and 2 share an order, while 3 and
// 4 each have theirs.
Sequences additional_writes(const Known &, int channel) {
    std::span<const int> order = si::additional_writes_1_2;
    if (channel == 3) order = si::additional_writes_3;
    if (channel == 4) order = si::additional_writes_4;
    return {Ids(std::begin(si::filter_writes), std::end(si::filter_writes)),
            Ids(order.begin(), order.end())};
}

// ---- System settings -------------------------------------------------------

namespace ss = system_settings;

// Arrays even for a single id, because plain_reads and plain_writes take an order by reference and
// run over it with std::begin and std::end.
inline constexpr int device_kind_reads[] = {ss::configuration_device};
inline constexpr int adress_write[] = {ss::adress};
inline constexpr int rate_write[] = {ss::rate};
inline constexpr int rts_write[] = {ss::rts};
inline constexpr int link_kept_out[] = {ss::adress, ss::rate};

// Gives the whole field table, never a part of it, because Unit::field and Unit::address index it
// by id.
template <const auto &Fields>
constexpr std::span<const FieldDef> all() {
    return {std::begin(Fields), std::end(Fields)};
}

// Blocks may share a field table and differ in their orders, as the two temperature blocks do.
// Keep a tab's channel blocks adjacent: units() takes such a run together, and a block in between
// would split it.
const Block table[] = {
    {"Периферия", "Универс. вых. №0", all<pe::exit_fields>(), Scope::instrument, exit_reads,
     exit_writes},
    {"Периферия", "Токовый выход №%1", all<pe::current_fields>(), Scope::output,
     setting_reads<pe::current_fields, pe::current_reads>, plain_writes<pe::current_writes>},
    {"Периферия", "Температурный модуль: Настройки", all<pe::temp_fields>(), Scope::instrument,
     setting_reads<pe::temp_fields, pe::temp_settings_reads>,
     plain_writes<pe::temp_settings_writes>},
    {"Периферия", "Температурный модуль: Точка сопр.", all<pe::temp_fields>(), Scope::instrument,
     setting_reads<pe::temp_fields, pe::temp_point_reads>, plain_writes<pe::temp_point_writes>},
    {"Дозатор", "Список доз", all<doser::doser_fields>(), Scope::instrument,
     plain_reads<doser::preset_doses>, plain_writes<doser::preset_doses>},
    {"Калибровка", "Канал", all<ca::fields>(), Scope::channel,
     setting_reads<ca::fields, ca::channel_reads>, calibration_writes},
    {"Калибровка", "Весовые коэффициенты", all<ca::fields>(), Scope::instrument,
     plain_reads<ca::weights>, plain_writes<ca::weights>},
    {"Параметры", "Основные параметры", all<pa::fields>(), Scope::channel, main_reads, main_writes},
    {"Параметры", "Обработка результатов", all<pa::fields>(), Scope::channel,
     plain_reads<pa::processing_reads>, plain_writes<pa::processing_writes>},
    {"Настройки сигнала", "Зонд", all<si::fields>(), Scope::instrument,
     plain_reads<si::probe_reads>, plain_writes<si::probe_writes>},
    {"Настройки сигнала", "Дополнительные параметры", all<si::fields>(), Scope::channel,
     setting_reads<si::fields, si::additional_reads>, additional_writes},
    {"Сист. настр.", "Настройка связи прибора", all<ss::settings_fields>(), Scope::instrument,
     plain_reads<ss::interface_reads>, plain_writes<adress_write, rate_write, rts_write>,
     link_kept_out},
    {"Сист. настр.", "Конфигурация прибора", all<ss::settings_fields>(), Scope::instrument,
     plain_reads<device_kind_reads>, plain_writes<device_kind_reads>},
};

}  // namespace

std::span<const Block> blocks() {
    return table;
}

// Only output titles hold a "%1": with unit 2, "Токовый выход №%1" becomes "Токовый выход №2". On
// the others QString::arg would find no placeholder and log a warning.
QString Unit::title() const {
    const QString t = text(block->title);
    return block->scope == Scope::output ? t.arg(unit) : t;
}

// A read kind not named here is no setting, so a new kind of holding register must be added or
// settings_of drops its fields.
bool is_setting(const FieldDef &field) {
    switch (field.reg.read) {
        case Read::discrete:
        case Read::discrete32:
        case Read::entry:
            return true;
        default:
            return false;
    }
}

QString format_name(const FieldDef &field) {
    switch (field.reg.read) {
        case Read::discrete:
        case Read::discrete_input:
            return QStringLiteral("int16");
        case Read::discrete32:
        case Read::discrete32_input:
            return QStringLiteral("int32");
        default:
            break;
    }
    // Tested first, or it would come out as "float" with its number. The other names carry the
    // format's numeric value, so renumbering the formats would change what files say.
    if (field.reg.format == format_int4) return QStringLiteral("int4");
    return QStringLiteral("float%1").arg(int(field.reg.format));
}

// Tries channels 1 to 4 only, so the result is ascending and never longer than four, however large
// `count` is.
std::vector<int> channels_of(int count) {
    std::vector<int> out;
    for (int c = 1; c <= 4; ++c)
        if (tabs::channel_by_count(c, count)) out.push_back(c);
    return out;
}

std::vector<Unit> units(int count) {
    std::vector<Unit> out;
    const auto all_blocks = blocks();
    // No increment here: each branch moves `i` itself, by one block or past a whole run.
    for (size_t i = 0; i < all_blocks.size();) {
        const Block &b = all_blocks[i];
        if (b.scope == Scope::instrument) {
            out.push_back({&b, 1, 0});
            ++i;
        } else if (b.scope == Scope::output) {
            for (int o = 1; o <= 2; ++o) out.push_back({&b, o, 0});
            ++i;
        } else {
            // A tab's channel blocks go channel by channel, as its sub-tabs.
            size_t end = i;
            // Compares the tab names as text, since equal literals need not share an address.
            while (end < all_blocks.size() && all_blocks[end].scope == Scope::channel &&
                   std::string_view(all_blocks[end].tab) == b.tab)
                ++end;
            // Channels are the outer loop: for channels 1 and 2 the "Параметры" run gives main 1,
            // processing 1, main 2, processing 2. With no channels the run gives no units.
            for (int c : channels_of(count))
                for (size_t k = i; k < end; ++k) out.push_back({&all_blocks[k], c, c});
            i = end;
        }
    }
    return out;
}

}  // namespace configuration

/*
 * Builds the column list of a record table from constant rows of name and unit, then gives each
 * column the export heading at the same position. The switch picks the rows for the table, add()
 * turns them into columns, and record_column_names() takes its names from that same list. Only
 * position ties a row to its heading, so the rows must stay in the order of export_header().
 */
#include "engine/record_columns.h"

#include "core/archive_export.h"

namespace {

struct Named {
    const char *name;
    const char *unit;
};

// One entry per heading; a "%1" stands for the channel's digit.
constexpr Named totals_head[] = {
    {"record_no", ""}, {"period_start", ""}, {"common_flags", ""}, {"failure_flags", ""}};
constexpr Named totals_channel[] = {{"ch%1_forward_m3", "m3"},
                                    {"ch%1_reverse_m3", "m3"},
                                    {"ch%1_failure_time_s", "s"},
                                    {"ch%1_flags", ""}};
constexpr Named free_channel[] = {
    {"ch%1_forward_m3", "m3"}, {"ch%1_reverse_m3", "m3"}, {"ch%1_flags", ""}};
constexpr Named doser[] = {{"record_no", ""},          {"doser_no", ""},
                           {"dosing_start", ""},       {"dosing_end", ""},
                           {"dosing_duration_s", "s"}, {"dose_set_m3", "m3"},
                           {"dose_measured_m3", "m3"}};
constexpr Named abnormal[] = {
    {"record_no", ""}, {"situation_start", ""}, {"situation_end", ""}, {"situation", ""}};
constexpr Named failure[] = {
    {"record_no", ""}, {"failure_start", ""}, {"failure_end", ""}, {"failure", ""}};
constexpr Named mode_change[] = {{"record_no", ""}, {"changed_at", ""}, {"mode", ""}};
constexpr Named temperature[] = {
    {"record_no", ""},       {"period_start", ""},   {"t_pr_s", "s"},       {"flags", ""},
    {"t_mean_degc", "degC"}, {"t_min_degc", "degC"}, {"t_max_degc", "degC"}};

// Channel 0 means the names carry no placeholder and are taken as they stand. From 1 up the number
// is put in, so channel 2 turns "ch%1_flags" into "ch2_flags".
template <size_t N>
void add(QList<RecordColumn> &out, const Named (&named)[N], int channel = 0) {
    for (const Named &n : named) {
        QString name = QString::fromLatin1(n.name);
        if (channel > 0) name = name.arg(channel);
        out.push_back({name, {}, QString::fromLatin1(n.unit)});
    }
}

}  // namespace

QList<RecordColumn> record_columns(Table table) {
    QList<RecordColumn> out;
    switch (table) {
        case Table::totals:
        case Table::free_period:
            add(out, totals_head);
            // The channel blocks follow the four common columns, one whole channel after another:
            // totals come to 4 + 4 * 4 = 20 columns, free_period to 4 + 4 * 3 = 16.
            for (int k = 1; k <= 4; ++k)
                table == Table::totals ? add(out, totals_channel, k) : add(out, free_channel, k);
            break;
        case Table::doser:
            add(out, doser);
            break;
        case Table::abnormal:
            add(out, abnormal);
            break;
        case Table::failure:
            add(out, failure);
            break;
        case Table::mode_change:
            add(out, mode_change);
            break;
        case Table::temperature:
            add(out, temperature);
            break;
    }
    const QStringList headings = export_header(table);
    // Stops at the shorter list: a column past the last heading keeps an empty one, and surplus
    // headings are ignored.
    for (qsizetype i = 0; i < out.size() && i < headings.size(); ++i) out[i].heading = headings[i];
    return out;
}

QStringList record_column_names(Table table) {
    QStringList names;
    for (const RecordColumn &c : record_columns(table)) names << c.name;
    return names;
}

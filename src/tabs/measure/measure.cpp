/*
 * Polls the measurement registers of each shown channel and puts the values into a grid, with the
 * flow rate also going to the trend below it. The poller runs startread_tread on its worker
 * thread, which hands the channels one by one to read_channel. Nothing there touches a widget:
 * texts are copied into posted lambdas, and show_channel or a mass variable writes them to the
 * grid on the GUI thread. The cell, lamp and state arrays belong to the GUI thread. Since the grid
 * can be rebuilt between a read and its display, posts carry a channel index and look the widget
 * up on arrival.
 */
#include "tabs/measure/measure.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "engine/lamp_canvas.h"
#include "line/access.h"
#include "line/config.h"
#include "tabs/measure/flow_trend.h"

namespace {

constexpr int measure_tab_index = 4;

constexpr int consumption_label1_reg = 349577;
constexpr int rate_stream_label1_reg = 349553;
constexpr int vplus_label1_reg_int = 332811;
constexpr int vplus_label1_reg_float = 332813;
constexpr int vminus_label1_reg_int = 332815;
constexpr int vminus_label1_reg_float = 332817;
constexpr int rate_uzs_label1_reg = 349545;
constexpr int time_difference_label1_reg = 349473;
constexpr int half_sum_label1_reg = 349481;
constexpr int m_plus_1_int_reg = 333001;
constexpr int m_minus_1_int_reg = 333017;
constexpr int text_channel1_reg = 316493;

// Indexes the registers table and the per-pass arrays in read_channel, so a new field needs its
// row in registers at the same position and a place in both read orders.
enum Field {
    consumption,
    rate_stream,
    vplus_int,
    vplus_float,
    vminus_int,
    vminus_float,
    rate_uzs,
    time_difference,
    half_sum,
    m_plus,
    m_minus,
    channel_state,
    field_count
};

// Picks the read function in read_field.
enum class Read { entry, whole32, entry4, word16 };

// Channel c's address is channel1 + stride * (c - 1).
struct Register {
    int channel1;
    int stride;
    Read read;
    // Used by entry and entry4 reads only; whole32 and word16 go through text_of instead.
    Format format;
};

// Rows stand in Field order. A row too few still compiles: the last field would be zero-filled and
// read address 0.
constexpr Register registers[field_count] = {
    {consumption_label1_reg, 2, Read::entry, format_float5},
    {rate_stream_label1_reg, 2, Read::entry, format_float4},
    {vplus_label1_reg_int, 32, Read::whole32, format_int4},
    {vplus_label1_reg_float, 32, Read::entry, format_float4},
    {vminus_label1_reg_int, 32, Read::whole32, format_int4},
    {vminus_label1_reg_float, 32, Read::entry, format_float4},
    {rate_uzs_label1_reg, 2, Read::entry, format_float5},
    {time_difference_label1_reg, 2, Read::entry, format_float5},
    {half_sum_label1_reg, 2, Read::entry, format_float5},
    {m_plus_1_int_reg, 4, Read::entry4, format_float4},
    {m_minus_1_int_reg, 4, Read::entry4, format_float4},
    {text_channel1_reg, 1, Read::word16, format_int4},
};

// In both orders the half-sum comes before the masses and M+ before M-. read_channel relies on
// this when it puts off a half-sum failure until M- is posted.
constexpr Field channel1_order[] = {consumption, rate_stream,  vplus_int, vplus_float,
                                    vminus_int,  vminus_float, rate_uzs,  time_difference,
                                    half_sum,    m_plus,       m_minus,   channel_state};
// A field left out of an order would keep an empty text with no missed flag, and so pass for a
// successful read.
constexpr Field other_order[] = {vplus_int,   vplus_float, vminus_int, vminus_float,
                                 consumption, rate_stream, rate_uzs,   time_difference,
                                 half_sum,    m_plus,      m_minus,    channel_state};

struct RowText {
    const char *label;
    const char *placeholder;
};

// Same order as Tab5::Row, since one index serves both the labels and the cells.
constexpr RowText rows[Tab5::value_rows] = {
    {"Расход, м3/ч", "0.00000"},
    {"Скорость пот, м/с", "0.0000"},
    {"V+, м3", "0.0000"},
    {"V-, м3", "0.0000"},
    {"Vсум, м3", "0.0000"},
    {"Скорость УЗС, км/с", "0.00000"},
    {"Разн. вр. пролета, мкс", "0.00000"},
    {"Полусумма, мкс", "0.0000"},
    {"M+, т", "0.0000"},
    {"M-, т", "0.0000"},
};

// Both the masses' text before the first read and the zero that must not get a minus sign.
const QString zero4 = QStringLiteral("0.0000");

// Flow rates sit 2 apart, so channel 3 is at 349577 + 2 * 2 = 349581; V+ whole parts sit 32 apart,
// so channel 4 is at 332811 + 32 * 3 = 332907.
int field_address(Field field, int channel) {
    const Register &r = registers[field];
    return r.channel1 + r.stride * (channel - 1);
}

// A failure comes back as the text error_marker, which read_channel compares against.
QString read_field(Field field, int channel) {
    const Register &r = registers[field];
    const int address = field_address(field, channel);
    switch (r.read) {
        case Read::entry:
            // Channel 3 gives its sound velocity with one decimal less.
            return read_entry_input(address,
                                    field == rate_uzs && channel == 3 ? format_float4 : r.format);
        case Read::whole32:
            return text_of(read_discrete32_input(address));
        case Read::entry4:
            return read_entry4_input(address, r.format);
        case Read::word16:
            return text_of(read_16_input(address));
    }
    return error_marker;
}

// The device counts reverse volume as a positive amount; it is shown negative.
QString vminus_text(int32_t whole, const QString &fraction) {
    QString text = whole_and_fraction(whole, fraction);
    // A negative whole part brings its own sign, so only zero and above get one here. A joined
    // "0.0000" becomes "-0.0000", which the next line turns back into a plain zero.
    if (whole >= 0) text.prepend(u'-');
    return text == QStringLiteral("-0.0000") ? zero4 : text;
}

// Like V-, a reverse amount the device already gives negative keeps its sign.
QString mminus_text(const QString &read) {
    // "3.2000" becomes "-3.2000". The error text has to pass unchanged, or it would no longer
    // match error_marker.
    if (read == zero4 || read == error_marker || read.startsWith(u'-')) return read;
    return QStringLiteral("-") + read;
}

std::array<ObservedText, 4> four(const QString &text) {
    return {ObservedText(text), ObservedText(text), ObservedText(text), ObservedText(text)};
}

}  // namespace

Tab5::Tab5(QWidget *parent)
    : QWidget(parent),
      textvariable_m_plus(four(zero4)),
      textvariable_m_minus(four(zero4)),
      poller_(measure_tab_index, [this] { return startread_tread(); }) {
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(poller_.make_buttons(this));
    start_read = poller_.start_button();
    stop_read = poller_.stop_button();

    // The bindings hold an index, not a label, so they go on working after the grid is rebuilt.
    // The cell is null for a channel that is not shown.
    for (size_t i = 0; i < 4; ++i) {
        textvariable_m_plus[i].bind([this, i](const QString &t) {
            if (QLabel *cell = cells_[i][m_plus_row]) cell->setText(t);
        });
        textvariable_m_minus[i].bind([this, i](const QString &t) {
            if (QLabel *cell = cells_[i][m_minus_row]) cell->setText(t);
        });
    }
    // A new connect may be another instrument.
    read_state::on_new_link(this, [this] {
        // Up to and including value_rows, the lamp's slot. Hidden channels are reset too, so that
        // one shown later does not bring back an old state.
        for (size_t i = 0; i < 4; ++i)
            for (int r = 0; r <= value_rows; ++r) mark(i, r, read_state::State::unread);
    });
    trend = new FlowTrend(this);
    // Grows with the window; below this the page scrolls.
    trend->setMinimumSize(600, 270);
    trend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(trend, 1);
    // Breaks the lines where polling stops, so a later start is not joined to the old points
    // across the pause.
    connect(&poller_, &Poller::ended, trend, &FlowTrend::polling_ended);
    // Comes after the trend is in the layout: the grid is inserted at position 1, between the
    // buttons and the trend.
    change_tab_measure();
}

void Tab5::change_tab_measure() {
    // Takes the labels and lamps with it as its children, so the pointers to them are cleared at
    // once. Must run on the GUI thread, where posted updates cannot come in between.
    delete grid;
    cells_ = {};
    lamps_ = {};
    grid = new QWidget(this);
    auto *g = new QGridLayout(grid);
    g->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    for (int r = 0; r < value_rows; ++r) {
        g->addWidget(new QLabel(QString::fromUtf8(rows[r].label), grid), r + 1, 0);
    }
    g->addWidget(new QLabel(QStringLiteral("Состояние канала"), grid), value_rows + 1, 0);

    // Room for the longest value and the lamp, so four channels and the row
    // labels fit a 1024-pixel screen.
    const int column_width = std::max(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 16, 125);
    for (int c = 1; c <= 4; ++c) {
        // A hidden channel keeps null pointers, the sign for show_channel and mark to leave it
        // alone. Its column stays empty, so channel c is in column c regardless.
        if (!config::channel_shown(c)) continue;
        auto &cells = cells_[size_t(c - 1)];
        auto *header = new QLabel(QStringLiteral("Канал%1").arg(c), grid);
        header->setFixedWidth(column_width);
        g->addWidget(header, 0, c);
        for (int r = 0; r < value_rows; ++r) {
            QString text = QString::fromUtf8(rows[r].placeholder);
            if (r == m_plus_row) text = textvariable_m_plus[size_t(c - 1)].get();
            if (r == m_minus_row) text = textvariable_m_minus[size_t(c - 1)].get();
            auto *cell = new QLabel(text, grid);
            // A fixed size: a new value repaints its cell without laying
            // out the tab and repainting the notebook around it.
            cell->setFixedSize(column_width, cell->sizeHint().height());
            cells[size_t(r)] = cell;
            // The masses keep their readings; the rest start over.
            if (r != m_plus_row && r != m_minus_row)
                states_[size_t(c - 1)][size_t(r)] = read_state::State::unread;
            // The new label knows nothing of earlier reads; for the masses this restores the state
            // that goes with the kept text.
            read_state::mark(cell, states_[size_t(c - 1)][size_t(r)]);
            g->addWidget(cell, r + 1, c);
        }
        auto *lamp = new LampCanvas(120, 50, grid);
        // Grey until the channel's state is read: green would claim it.
        lamp->add_circle(QRectF(13, 24.9, 17, 17), lamp::grey);
        states_[size_t(c - 1)][value_rows] = read_state::State::unread;
        // Marked directly, since lamps_ has no entry for this lamp yet and Tab5::mark would find
        // null.
        read_state::mark(lamp, read_state::State::unread);
        lamp->add_text(QPointF(60, 30), QStringLiteral("Норма"),
                       QFont(QStringLiteral("Arial"), 10));
        lamps_[size_t(c - 1)] = lamp;
        g->addWidget(lamp, value_rows + 1, c);
    }
    // Above the trend.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, grid);
}

void Tab5::startread() {
    poller_.start();
}

void Tab5::stopread() {
    poller_.stop();
}

// Stops at the first channel that gives up, leaving the later ones unread in this pass.
bool Tab5::startread_tread() {
    for (int c = 1; c <= 4; ++c) {
        if (config::channel_shown(c) && !read_channel(c)) return false;
    }
    return true;
}

// Worker thread: reads one channel in its order and posts what it shows.
bool Tab5::read_channel(int channel) {
    std::array<QString, field_count> got;
    std::array<bool, field_count> missed{};
    bool half_sum_failed = false;
    const size_t i = size_t(channel - 1);
    // Asked once, so a whole channel follows one policy: either failed fields are flagged and
    // skipped, or a failure ends the pass.
    const bool go_on = poller_.faults().keep_going();
    for (const Field field : channel == 1 ? std::span(channel1_order) : std::span(other_order)) {
        // A closing window or a closed link ends the pass before the next read.
        if (!poller_.may_read()) return false;
        got[field] = read_field(field, channel);
        const bool failed = got[field] == error_marker;
        // Posted at once, failed or not: an error text becomes a gap in the trend. The time is
        // taken here on the worker, so a busy GUI thread does not shift the point.
        if (field == consumption)
            poller_.post([this, channel, t = QDateTime::currentMSecsSinceEpoch(),
                          text = got[field]] { trend->add(channel, t, text); });
        if (failed && go_on) {
            // The port gone is no glitch to wait out.
            if (!poller_.may_read()) return false;
            missed[field] = true;
            poller_.missed();
            // show_channel leaves the mass rows out, so their missed state has to be posted from
            // here.
            if (field == m_plus || field == m_minus)
                poller_.post([this, i, row = field == m_plus ? m_plus_row : m_minus_row] {
                    mark(i, row, read_state::State::no_answer);
                });
            continue;
        }
        if (field == m_plus) {
            poller_.post([this, i, t = got[field]] {
                textvariable_m_plus[i].set(t);
                mark(i, m_plus_row, read_state::State::read);
            });
        } else if (field == m_minus) {
            poller_.post([this, i, t = mminus_text(got[field])] {
                textvariable_m_minus[i].set(t);
                mark(i, m_minus_row, read_state::State::read);
            });
            // Both masses are posted by now. Leaving here skips the channel state and
            // show_channel, so the channel's other cells keep what they had.
            if (half_sum_failed) return false;
        } else if (failed) {
            poller_.failed_at(field_address(field, channel));
            // Except on channel 2, a failed half-sum ends the pass only once
            // the masses are on screen.
            if (field != half_sum || channel == 2) return false;
            half_sum_failed = true;
        }
    }

    // Reached only when no failure has ended the pass; a field that failed under keep_going has
    // its missed flag set.
    ChannelValues v;
    v.channel = channel;
    v.texts[consumption_row] = got[consumption];
    v.texts[rate_stream_row] = got[rate_stream];
    // If either half was missed, the joined text means nothing, but the row's missed flag below
    // keeps it off the screen.
    v.texts[vplus_row] = whole_and_fraction(got[vplus_int].toInt(), got[vplus_float]);
    v.texts[vminus_row] = vminus_text(got[vminus_int].toInt(), got[vminus_float]);
    // V- already carries its sign, so the sum is a net volume: "120.5000" and "-20.2500" give
    // "100.2500". Adding the shown texts keeps the three rows consistent.
    v.texts[vsum_row] =
        QString::number(v.texts[vplus_row].toDouble() + v.texts[vminus_row].toDouble(), 'f', 4);
    v.texts[rate_uzs_row] = got[rate_uzs];
    v.texts[time_difference_row] = got[time_difference];
    v.texts[half_sum_row] = got[half_sum];
    // Any nonzero state word is an alarm. An unreadable text also converts to 0, so alarm_missed
    // is needed to tell it from a normal state.
    v.alarm = got[channel_state].toUInt() != 0;
    v.alarm_missed = missed[channel_state];
    v.missed[consumption_row] = missed[consumption];
    v.missed[rate_stream_row] = missed[rate_stream];
    v.missed[vplus_row] = missed[vplus_int] || missed[vplus_float];
    v.missed[vminus_row] = missed[vminus_int] || missed[vminus_float];
    v.missed[vsum_row] = v.missed[vplus_row] || v.missed[vminus_row];
    v.missed[rate_uzs_row] = missed[rate_uzs];
    v.missed[time_difference_row] = missed[time_difference];
    v.missed[half_sum_row] = missed[half_sum];
    // One post for the whole channel, so its rows and lamp change together.
    poller_.post([this, v = std::move(v)] { show_channel(v); });
    return true;
}

// GUI thread: the values land in the grid that exists now.
void Tab5::show_channel(const ChannelValues &values) {
    const size_t i = size_t(values.channel - 1);
    LampCanvas *lamp = lamps_[i];
    // The lamp stands for the whole column: change_tab_measure makes it along with the cells, so
    // they need no null check below.
    if (!lamp) return;  // the channel is not in the current grid
    using read_state::State;
    for (int r = 0; r < value_rows; ++r) {
        if (r == m_plus_row || r == m_minus_row) continue;  // shown as read
        // An unanswered value keeps the last text, greyed.
        if (values.missed[size_t(r)]) {
            mark(i, r, State::no_answer);
            continue;
        }
        cells_[i][size_t(r)]->setText(values.texts[size_t(r)]);
        mark(i, r, State::read);
    }
    if (values.alarm_missed) {
        lamp->set_fill(0, lamp::grey);
        mark(i, value_rows, State::no_answer);
    } else {
        lamp->set_fill(0, values.alarm ? lamp::red : lamp::green);
        lamp->set_text(0, values.alarm ? QStringLiteral("есть НС") : QStringLiteral("Норма"));
        mark(i, value_rows, State::read);
    }
    // Not sent for a hidden channel or for one whose read was cut short.
    emit values_shown(values.channel);
}

void Tab5::mark(size_t i, int row, read_state::State state) {
    // Stored even without a widget, so a mass state that arrives while its channel is hidden shows
    // after the next rebuild.
    states_[i][size_t(row)] = state;
    // states_ has one slot more than cells_: row value_rows is the lamp and would be out of range
    // as a cell.
    QWidget *w = row == value_rows ? static_cast<QWidget *>(lamps_[i]) : cells_[i][size_t(row)];
    if (!w) return;
    read_state::mark(w, state);
    // A red or green lamp would claim a current reading, so every other state turns it grey.
    if (row == value_rows && state != read_state::State::read) lamps_[i]->set_fill(0, lamp::grey);
}

/*
 * A poller runs passes on a worker thread, and each pass reads one state word per shown channel
 * into a local array. A finished pass posts a copy of that array to the GUI thread, where
 * show_words turns bits into lamp colours, so widgets are not touched from the worker.
 * change_tab_status builds the lamp panel and can be run again to replace it. panel_channels_ ties
 * the two together: it records how far the present canvas has lamps, and show_words stays within
 * it.
 */
#include "tabs/status/status.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/messages.h"
#include "engine/dialogs.h"
#include "engine/lamp_canvas.h"
#include "engine/read_state.h"
#include "line/access.h"
#include "line/config.h"

namespace {

constexpr int status_tab_index = 5;

constexpr int f_max_1_reg = 316493;
constexpr int f_max_2_reg = 316494;
constexpr int f_max_3_reg = 316495;
constexpr int f_max_4_reg = 316496;
// Indexed by channel number less one: channel 3 reads f_max_reg[2], register 316495.
constexpr int f_max_reg[4] = {f_max_1_reg, f_max_2_reg, f_max_3_reg, f_max_4_reg};

// Bit j of the state word, in row order; bit 15 has no lamp.
constexpr int lamp_bits = 15;
constexpr const char *indicator_texts[lamp_bits] = {
    "F > Fмакс",
    "Q > Qмакс",
    "Q > Верхнего порога",
    "Q < Нижнего порога",
    "Нет УЗС в канале",
    "Нет УЗС в луче 2",
    "Нет УЗС в луче 3",
    "Нет УЗС в луче 4",
    "Ошибка оператора в канале",
    "Ошибка оператора в луче 2",
    "Ошибка оператора в луче 3",
    "Ошибка оператора в луче 4",
    "Q > Верхней Уставки",
    "Q > Нижней Уставки",
    "Набор времени инерции",
};

constexpr double lamp_size = 17;
constexpr double column_step = 76;
constexpr double row_step = 22.9;

}  // namespace

Tab6::Tab6(QWidget *parent)
    : QWidget(parent), poller_(status_tab_index, [this] { return startstateread_tread(); }) {
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    outer->addLayout(poller_.make_buttons(this));
    start_read = poller_.start_button();
    stop_read = poller_.stop_button();
    change_tab_status();
    // Lamps of an earlier connect may be another instrument's.
    read_state::on_new_link(this, [this] {
        // The canvas is looked up through the member at call time, so this still reaches the right
        // lamps after change_tab_status has replaced the panel.
        for (int k = 0; k < int(canvas->circles().size()); ++k) canvas->set_fill(k, lamp::grey);
        read_state::mark(canvas, read_state::State::unread);
    });
}

// Replaces the panel as a whole. On the first call frame is null and the delete does nothing;
// later it takes the child labels, headers and canvas with it, so pointers to them must not be
// kept across this call.
void Tab6::change_tab_status() {
    delete frame;
    frame = new QGroupBox(QStringLiteral("Нештатные ситуации по измерениям"), this);
    auto *g = new QGridLayout(frame);
    g->setVerticalSpacing(0);
    g->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The row labels sit level with their lamps, whose pitch is no whole
    // number of pixels.
    auto *labels = new QWidget(frame);
    int label_width = 0;
    for (int j = 0; j < lamp_bits; ++j) {
        auto *label = new QLabel(QString::fromUtf8(indicator_texts[j]), labels);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label_width = std::max(label_width, label->sizeHint().width());
        // Truncating the product, not adding a truncated pitch, keeps rounding from piling up: row
        // 3 sits at int(68.7) = 68, where steps of 22 would give 66. The width stays 0 until the
        // widest text is known.
        label->setGeometry(0, int(row_step * j), 0, int(row_step) + 2);
    }
    for (auto *label : labels->findChildren<QLabel *>())
        label->resize(label_width, label->height());
    labels->setFixedSize(label_width, 340);
    g->addWidget(labels, 1, 0);
    auto *headers = new QWidget(frame);
    headers->setFixedSize(300, 20);
    g->addWidget(headers, 0, 1);
    canvas = new LampCanvas(300, 340, frame);
    read_state::mark(canvas, read_state::State::unread);
    g->addWidget(canvas, 1, 1);

    panel_channels_ = 0;
    for (int c = 1; c <= 4; ++c) {
        if (!config::channel_shown(c)) continue;
        // Columns go by channel number: channel 1 starts at 10 and channel 4 at 238. The last lamp
        // row starts at 322.6 and ends at 339.6, just inside the canvas height of 340.
        const double x = 10 + column_step * (c - 1);
        auto *header = new QLabel(QStringLiteral("Канал %1").arg(c), headers);
        header->setGeometry(int(x) - 8, 0, int(column_step), 20);
        for (int j = 0; j < lamp_bits; ++j) {
            canvas->add_circle(QRectF(x, 2 + row_step * j, lamp_size, lamp_size), lamp::grey);
        }
        // Ends as the highest shown channel, or 0 when none is shown.
        panel_channels_ = c;
    }
    layout()->addWidget(frame);
}

void Tab6::startstateread() {
    poller_.start();
}

void Tab6::stopstateread() {
    poller_.stop();
}

// Worker thread: the lamps change only after a complete pass.
bool Tab6::startstateread_tread() {
    // Each entry starts empty, and an empty entry later means that the channel gave no word.
    Words words{};
    for (int c = 1; c <= 4; ++c) {
        if (!config::channel_shown(c)) continue;
        // A closing window or a closed link ends the pass before the next read.
        if (!poller_.may_read()) return false;
        words[size_t(c - 1)] = read_16_input(f_max_reg[c - 1]);
        if (!words[size_t(c - 1)]) {
            // The window closing cancels the read: no box then.
            if (!poller_.may_read()) return false;
            // A tolerated fault leaves this channel's entry empty and goes on with the next one,
            // so the pass still counts as complete. Otherwise the pass ends here and the lamps
            // keep their colours.
            if (poller_.faults().keep_going()) {
                poller_.missed();
                continue;
            }
            poller_.failed_at(f_max_reg[c - 1]);
            poller_.post([this] { dialogs::error(msg::error_title, msg::data_read_failed, this); });
            return false;
        }
    }
    // The words are captured by value because the local array is gone by the time the GUI thread
    // runs this.
    poller_.post([this, words] { show_words(words); });
    return true;
}

// GUI thread: colours the lamps of the panel that exists now.
void Tab6::show_words(const Words &words) {
    bool missed = false;
    for (int c = 1; c <= panel_channels_; ++c) {
        if (!config::channel_shown(c)) continue;
        const auto &word = words[size_t(c - 1)];
        missed = missed || !word;
        for (int j = 0; j < lamp_bits; ++j) {
            const bool set = word && ((*word >> j) & 1u);
            // Circles were added channel by channel, so bit 2 of channel 2 is circle 17. This
            // holds while the shown channels run from 1 without a gap. A word of 5 turns lamps 0
            // and 2 red, and an empty word turns the whole column grey.
            canvas->set_fill((c - 1) * lamp_bits + j, set ? lamp::red : lamp::grey);
        }
    }
    read_state::mark(canvas, missed ? read_state::State::no_answer : read_state::State::read);
    emit lamps_shown();
}

/*
 * Shows an instrument's signal settings, one sub-tab per channel, and moves them between a form
 * and the line. Selecting a channel rebuilds the panel and, when connected and the notebook's gate
 * allows it, starts a pause; its timeout hands the stored field list to the form, and a second
 * rebuild follows the read. Write buttons pass their list to the form at once. `tab_id` links
 * these steps: the per-channel actions take their channel from it, and a finished read rebuilds
 * the panel only if it still names the same channel. Leaving the tab during the pause drops the
 * waiting read.
 */
#include "tabs/signal/signal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <tuple>

#include "engine/channel_notebook.h"
#include "line/config.h"
#include "tabs/shared_lists.h"
#include "tabs/signal/signal_map.h"

using namespace signal_map;

namespace {

// The number this tab goes by in `config::tab_num`; the notebook is given the same one. It has to
// follow if the tab is moved.
constexpr int signal_tab_index = 8;
constexpr int probe_pause_ms = 3000;
// The automatic read of a newer selection replaces an older one.
constexpr int automatic_read = 1;

// Turns the constant lists into the owned vector a read takes, which must outlive the pause. `b`
// may be left out.
std::vector<int> concat(std::span<const int> a, std::span<const int> b = {}) {
    std::vector<int> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

QPushButton *sized(QPushButton *b, const char *name) {
    b->setObjectName(QString::fromLatin1(name));
    // Room for ten digits plus 24 pixels whatever the caption, so the buttons match in width: a
    // digit of 7 pixels gives 94.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 24);
    return b;
}

}  // namespace

// Members are built in the order of their declaration, so `jobs_` does not exist yet when the form
// is handed it. The form's constructor may keep the reference but not start a job.
Tab12::Tab12(QWidget *parent)
    : QWidget(parent), form_(std::make_unique<Form>(fields, initial, jobs_)) {
    auto *box = new QVBoxLayout(this);
    notebook_signal = new ChannelNotebook(
        ChannelNotebook::channel_titles(), [](int c) { return tabs::channel_by_count(c); },
        signal_tab_index, this);
    box->addWidget(notebook_signal);
    // The timer has to exist before the first `create_channel_signal`, which asks whether it is
    // running.
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which on 3000 ms is 150 ms and could cut
    // the pause short.
    pause_->setTimerType(Qt::PreciseTimer);
    pause_->setInterval(probe_pause_ms);
    connect(pause_, &QTimer::timeout, this, [this] {
        // Before the read and not after it: `enable_buttons` keeps the buttons off while the form
        // is busy.
        enable_buttons(true);
        read_now(std::move(paused_order_), paused_rebuild_);
    });
    // The first sub-tab was selected while the notebook was being filled.
    create_channel_signal(1);
    // Connected last, so that filling the notebook starts no read.
    notebook_signal->on_selected([this](int channel) { select_tab_signal(channel); });
}

Tab12::~Tab12() = default;

// The pause counts as busy although nothing is on the line yet, because a read is bound to follow
// unless it is cancelled.
bool Tab12::busy() const {
    return pause_->isActive() || form_->busy();
}

void Tab12::change_tab_signal() {
    // First the sub-tabs, so that the entry read below asks for the channel after the channel
    // count has been applied.
    notebook_signal->update_visibility();
    if (config::tab_num.load() == signal_tab_index)
        enter_tab_signal();
    else
        cancel_pause();
}

void Tab12::select_tab_signal(int channel) {
    // Set before the panel and the read, as the delayed read takes its channel from here and not
    // from an argument.
    tab_id = channel;
    create_channel_signal(channel);
    // A hidden tab whose selection moved reads nothing.
    if (config::flag_connction.load() == 1 && notebook_signal->gate())
        read_after_pause(concat(probe_reads, additional_reads), true);
}

void Tab12::enter_tab_signal() {
    select_tab_signal(notebook_signal->channel());
}

// Replaces the panel by a new one on the channel's page; channel 1 is page 0. The widgets are
// bound to the form's values, so this must run again to show another channel or freshly read
// settings.
void Tab12::create_channel_signal(int channel) {
    panel_ = fresh_content(notebook_signal, channel - 1, panel_);
    Form &f = *form_;
    const auto label = [&](int id) { return QString::fromUtf8(f.field(id).label); };
    const auto button = [&](const char *text, const char *name, void (Tab12::*click)(),
                            QWidget *parent) {
        return sized(f.button(QString::fromUtf8(text), parent, [this, click] { (this->*click)(); }),
                     name);
    };
    // A field with a button beside it.
    const auto with_button = [&](QWidget *field, QPushButton *b, QWidget *cell) {
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(field);
        h->addWidget(b);
        return cell;
    };
    const auto list_combo = [&](int id, QWidget *parent) {
        return combo(f.value(id), f.field(id).list, parent);
    };

    auto *column = new QVBoxLayout(panel_);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *top = new QFormLayout;
    // Each button serves both rows: the one beside the voltage reads the pair and the one beside
    // the sampling rate writes it.
    for (auto [id, text, name, click] :
         {std::tuple{int(probe_voltage), "Прочитать", "proberead", &Tab12::proberead},
          std::tuple{int(sampling_rate), "Записать", "probetwrite", &Tab12::probetwrite}}) {
        auto *cell = new QWidget(panel_);
        top->addRow(label(id),
                    with_button(list_combo(id, cell), button(text, name, click, cell), cell));
    }
    column->addLayout(top);

    auto *frame = new QGroupBox(QStringLiteral("Дополнительные параметры"), panel_);
    auto *groups = new QHBoxLayout(frame);
    auto *left = new QFormLayout;
    for (int id : {measurements, aru}) left->addRow(label(id), list_combo(id, frame));
    for (int id : {k_device, probe_lenght, reference_lenght})
        left->addRow(label(id), entry(f.value(id), frame));
    left->addRow(label(probe_frequency), list_combo(probe_frequency, frame));
    left->addRow(label(low_filter), list_combo(low_filter, frame));
    auto *cell = new QWidget(frame);
    left->addRow(label(top_filter),
                 with_button(list_combo(top_filter, cell),
                             button("Записать", "filterwrite", &Tab12::filterwrite, cell), cell));
    auto *right = new QFormLayout;
    for (int id : {start_search, end_search, power_limit, max_power})
        right->addRow(label(id), entry(f.value(id), frame));
    for (int id : {k_present, power_signal, amplitude_signal}) {
        QLineEdit *display = entry(f.value(id), frame);
        // Live values on read-only registers: the user can select and copy them but not edit them.
        display->setReadOnly(true);
        right->addRow(label(id), display);
    }
    groups->addLayout(left);
    groups->addSpacing(40);
    groups->addLayout(right);
    column->addWidget(frame);

    auto *under = new QHBoxLayout;
    under->addWidget(
        button("Записать", "additionalsettingswrite", &Tab12::additionalsettingswrite, panel_));
    under->addWidget(
        button("Прочитать", "additionalsettingsread", &Tab12::additionalsettingsread, panel_));
    under->addStretch();
    column->addLayout(under);
    // A read that ends during a newer pause rebuilds the panel, and the new buttons would
    // otherwise come up enabled.
    if (pause_->isActive()) enable_buttons(false);
    panel_->show();
}

// No rebuild afterwards: the pair does not depend on the channel.
void Tab12::proberead() {
    read_after_pause(concat(probe_reads), false);
}

void Tab12::probetwrite() {
    form_->write(probe_writes);
}

void Tab12::filterwrite() {
    form_->write(filter_writes, tab_id);
}

// Channels 1 and 2 share the default order, 3 and 4 replace it. The filter bounds are in none of
// these lists; `filterwrite` sends them.
void Tab12::additionalsettingswrite() {
    std::span<const int> order = additional_writes_1_2;
    if (tab_id == 3) order = additional_writes_3;
    if (tab_id == 4) order = additional_writes_4;
    form_->write(order, tab_id);
}

// No pause, since the device-wide pair is not in this list.
void Tab12::additionalsettingsread() {
    read_now(concat(additional_reads), true);
}

// A second call during the pause overwrites the order and restarts the timer. Choosing channel 2
// and a second later channel 3 leads to one read, for channel 3, three seconds after the last
// choice.
void Tab12::read_after_pause(std::vector<int> order, bool rebuild) {
    paused_order_ = std::move(order);
    paused_rebuild_ = rebuild;
    enable_buttons(false);
    pause_->start();
}

void Tab12::cancel_pause() {
    // Without a running pause the buttons are left as they are, since a job may be what keeps them
    // off.
    if (!pause_->isActive()) return;
    pause_->stop();
    enable_buttons(true);
}

void Tab12::read_now(std::vector<int> order, bool rebuild) {
    // Copied now, because `tab_id` may change before the read ends: if channel 2 finishes while 3
    // is shown, the comparison fails and the panel stays.
    const int channel = tab_id;
    std::function<void()> after;
    // The panel is built anew once the channel's settings are in.
    if (rebuild)
        after = [this, channel] {
            if (tab_id == channel) create_channel_signal(channel);
        };
    form_->read(std::move(order), channel, std::move(after), automatic_read);
}

void Tab12::enable_buttons(bool on) {
    if (!panel_) return;
    // Asking to enable is not enough: the buttons stay off while a job runs.
    for (QPushButton *b : panel_->findChildren<QPushButton *>())
        b->setEnabled(on && !form_->busy());
}

/*
 * Builds the calibration page of a channel or of the beam weights and turns its button clicks into
 * reads and writes of the form. Selecting a sub-tab first records it for the procedure workers,
 * then rebuilds the panel and, for a channel with the connection flag set and the notebook's gate
 * open, starts a read of that channel's fields. The values belong to form_, while panel_ and the
 * procedure buttons are replaced with each build. Channel requests call show_buttons once after
 * the request and again from its callback.
 */
#include "tabs/calibration/calibration.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/channel_notebook.h"
#include "line/config.h"

using namespace calibration_map;

namespace {

// calibration_procedures.cpp has its own copy, which the workers compare with config::tab_num; the
// two must stay equal.
constexpr int calibration_tab_index = 6;
constexpr int subtab_count = 5;  // four channels and the weights
constexpr int automatic_read = 1;

}  // namespace

Tab7::Tab7(QWidget *parent)
    : QWidget(parent), form_(std::make_unique<Form>(fields, initial, jobs_)) {
    auto *box = new QVBoxLayout(this);
    // Sub-tabs 1 to 4 depend on the channel count, while the weights at 5 pass this filter
    // whatever the count is.
    notebook_calibration = new ChannelNotebook(
        ChannelNotebook::channel_titles() << QStringLiteral("Весовые коэффициенты"),
        [](int c) { return c == subtab_count || tabs::channel_by_count(c); }, calibration_tab_index,
        this);
    box->addWidget(notebook_calibration);
    // The first sub-tab was selected while the notebook was being filled.
    create_channel_calibration(1, subtab_count);
    notebook_calibration->on_selected([this](int subtab) { select_tab_callibration(subtab); });
}

Tab7::~Tab7() = default;

// A worker that still has to write its 0 counts as busy although its running flag is already
// cleared, because alive_ falls only in procedure_ended.
bool Tab7::busy() const {
    for (bool a : alive_)
        if (a) return true;
    return form_->busy();
}

void Tab7::change_tab_calibration() {
    notebook_calibration->update_visibility();
}

void Tab7::select_tab_callibration(int subtab) {
    // Stored before the rebuild: a worker polling channel 2 compares this with its own channel in
    // each pass and ends once it finds 3, or 5 for the weights.
    selected_subtab_ = subtab;
    create_channel_calibration(subtab, subtab_count);
    // Entering the main tab reads nothing; a sub-tab chosen on it does.
    if (subtab < subtab_count && config::flag_connction.load() == 1 &&
        notebook_calibration->gate()) {
        form_->read(
            {std::begin(channel_reads), std::end(channel_reads)}, subtab,
            [this] { show_buttons(); }, automatic_read);
        show_buttons();
    }
}

void Tab7::create_channel_calibration(int subtab, int count) {
    panel_ = fresh_content(notebook_calibration, subtab - 1, panel_);
    Form &f = *form_;
    const auto label = [&](int id) { return text(f.field(id).label); };
    const auto button = [&](const char *title, QWidget *parent, void (Tab7::*click)()) {
        return f.button(text(title), parent, [this, click] { (this->*click)(); });
    };

    if (subtab == count) {
        auto *column = new QVBoxLayout(panel_);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        auto *frame = new QGroupBox(QStringLiteral("Весовые коэффициенты лучей:"), panel_);
        auto *rows = new QFormLayout(frame);
        for (int id : weights) rows->addRow(label(id), entry(f.value(id), frame));
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(button("Чтение", frame, &Tab7::readweight));
        buttons->addWidget(button("Запись", frame, &Tab7::writeweight));
        rows->addRow(buttons);
        column->addWidget(frame);
        panel_->show();
        return;
    }

    // The live values are not kept between builds.
    f.value(difference_time).set(text(unread_live_value));
    // Only these two are reset; the sensor calibration's two measured frequencies, also shown
    // through live(), keep what the form holds.
    f.value(rate_uzs).set(text(unread_live_value));

    const auto start_stop = [&](Procedure p, QFormLayout *rows, QWidget *frame) {
        // Indexed by Procedure, so both tables follow the order zero, sensor, delay. They are
        // static because the click handlers use them long after this function has returned.
        static constexpr void (Tab7::*starts[])() = {&Tab7::startcallibrationnull,
                                                     &Tab7::startcallibrationsensor,
                                                     &Tab7::startcallibrationdelay};
        static constexpr void (Tab7::*stops[])() = {&Tab7::stopcallibrationnull,
                                                    &Tab7::stopcallibrationsensor,
                                                    &Tab7::stopcallibrationdelay};
        auto *h = new QHBoxLayout;
        // Kept as members so that show_buttons can leave just the running procedure's stop button
        // enabled. As QPointers they turn null when the panel holding the buttons is deleted.
        start_[p] = new QPushButton(QStringLiteral("Старт"), frame);
        stop_[p] = new QPushButton(QStringLiteral("Стоп"), frame);
        connect(start_[p], &QPushButton::clicked, this, [this, p] { (this->*starts[p])(); });
        connect(stop_[p], &QPushButton::clicked, this, [this, p] { (this->*stops[p])(); });
        h->addWidget(start_[p]);
        h->addWidget(stop_[p]);
        h->addStretch();
        rows->addRow(h);
    };
    // An entry with its own "Ввод".
    const auto entered = [&](int id, void (Tab7::*enter)(), QFormLayout *rows, QWidget *parent) {
        auto *cell = new QWidget(parent);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(entry(f.value(id), cell));
        h->addWidget(button("Ввод", cell, enter));
        rows->addRow(label(id), cell);
    };
    const auto live = [&](int id, QFormLayout *rows, QWidget *parent) {
        rows->addRow(label(id), value_label(f.value(id), parent));
    };
    const auto titled = [&](const char *title, QBoxLayout *column) {
        // A null title gives a frame without a heading, as for the sound speeds and the K
        // coefficients.
        auto *frame = title ? new QGroupBox(text(title), panel_) : new QGroupBox(panel_);
        column->addWidget(frame);
        return std::pair{frame, new QFormLayout(frame)};
    };

    auto *columns = new QHBoxLayout(panel_);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    left->setAlignment(Qt::AlignTop);
    right->setAlignment(Qt::AlignTop);
    columns->addLayout(left);
    columns->addLayout(right);
    columns->addStretch();

    auto *read = button("Прочитать", panel_, &Tab7::readcallibration);
    left->addWidget(read, 0, Qt::AlignLeft);

    auto [zero, zero_rows] = titled(procedures[zero_calibration].title, left);
    start_stop(zero_calibration, zero_rows, zero);
    live(difference_time, zero_rows, zero);
    entered(zero_offset, &Tab7::enterzerooffset, zero_rows, zero);

    auto [speeds, speed_rows] = titled(nullptr, left);
    entered(uz_wall, &Tab7::enteruzwall, speed_rows, speeds);
    entered(uz_cover, &Tab7::enteruzcover, speed_rows, speeds);

    auto [sensor, sensor_rows] = titled(procedures[sensor_calibration].title, left);
    start_stop(sensor_calibration, sensor_rows, sensor);
    live(optimal_frequency, sensor_rows, sensor);
    live(scan_frequency, sensor_rows, sensor);
    // The two limits share one pair of buttons below, so they are read and written together,
    // unlike the entries with a button of their own.
    for (int id : scan_range)
        sensor_rows->addRow(label(id), combo(f.value(id), f.field(id).list, sensor));
    auto *scan_buttons = new QHBoxLayout;
    scan_buttons->addWidget(button("Чтение", sensor, &Tab7::readsensor));
    scan_buttons->addWidget(button("Запись", sensor, &Tab7::writesensor));
    scan_buttons->addStretch();
    sensor_rows->addRow(scan_buttons);

    auto [delay, delay_rows] = titled(procedures[delay_calibration].title, right);
    start_stop(delay_calibration, delay_rows, delay);
    live(rate_uzs, delay_rows, delay);
    entered(rate_uzs_tabl, &Tab7::enteruzstabl, delay_rows, delay);
    entered(add_relay, &Tab7::enteraddrelay, delay_rows, delay);

    auto [coefficients, k_rows] = titled(nullptr, right);
    entered(k1, &Tab7::k1enter, k_rows, coefficients);
    entered(k2, &Tab7::k2enter, k_rows, coefficients);
    entered(k3, &Tab7::k3enter, k_rows, coefficients);
    entered(kp, &Tab7::kpenter, k_rows, coefficients);
    entered(ks, &Tab7::ksenter, k_rows, coefficients);

    // A procedure may still be marked running on this channel when its page is rebuilt. New
    // buttons start enabled, so they must take on that state before the panel is shown.
    show_buttons();
    panel_->show();
}

// The procedures' buttons rest while the form's job runs, as its own do.
void Tab7::form_read(std::vector<int> order, int channel) {
    // The first show_buttons call rests the buttons as soon as the form is busy; the callback's
    // call brings them back in line with the state found then.
    form_->read(std::move(order), channel, [this] { show_buttons(); });
    show_buttons();
}

void Tab7::form_write(std::span<const int> order, int channel) {
    form_->write(order, channel, [this] { show_buttons(); });
    show_buttons();
}

void Tab7::readcallibration() {
    form_read({std::begin(channel_reads), std::end(channel_reads)},
              notebook_calibration->channel());
}

void Tab7::write_field(int id) {
    // form_write gets a span over this local array, which is valid only until write_field returns.
    const int only[] = {id};
    form_write(only, notebook_calibration->channel());
}

void Tab7::enterzerooffset() {
    write_field(zero_offset);
}
void Tab7::enteruzwall() {
    write_field(uz_wall);
}
void Tab7::enteruzcover() {
    write_field(uz_cover);
}
void Tab7::enteruzstabl() {
    write_field(rate_uzs_tabl);
}
void Tab7::enteraddrelay() {
    write_field(add_relay);
}
void Tab7::k1enter() {
    write_field(k1);
}
void Tab7::k2enter() {
    write_field(k2);
}
void Tab7::k3enter() {
    write_field(k3);
}
void Tab7::kpenter() {
    write_field(kp);
}
void Tab7::ksenter() {
    write_field(ks);
}

void Tab7::readsensor() {
    // Just the two scan limits; the measured frequencies above them come with a channel read or
    // with the procedure's polling.
    form_read({std::begin(scan_range), std::end(scan_range)}, notebook_calibration->channel());
}

void Tab7::writesensor() {
    form_write(scan_range, notebook_calibration->channel());
}

void Tab7::readweight() {
    // No channel is passed, since the weight registers have a step of 0 between channels. No
    // callback is needed either: the weights page has no procedure buttons for show_buttons to
    // set.
    form_->read({std::begin(weights), std::end(weights)});
}

void Tab7::writeweight() {
    form_->write(weights);
}

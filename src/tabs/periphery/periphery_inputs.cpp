// The current outputs and the resistance thermometer input of the
// peripherals tab: small notebooks whose sub-tab content is built anew at
// each selection from the values the tab keeps.
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/channel_notebook.h"
#include "tabs/periphery/periphery.h"
#include "tabs/periphery/periphery_map.h"

using namespace periphery;

namespace {

// A notebook whose pages are empty holders; `select` builds the content.
QTabWidget *notebook(std::initializer_list<const char *> titles, QWidget *parent) {
    // The parent owns the notebook and the notebook owns its pages, so nothing here has to be
    // deleted by hand.
    auto *n = new QTabWidget(parent);
    // Whole titles, never cut to "Токовый вых…" behind scroll arrows: the
    // notebook asks for the room they need.
    n->setUsesScrollButtons(false);
    n->setElideMode(Qt::ElideNone);
    for (const char *t : titles) {
        auto *page = new QWidget(n);
        // Passing the page to the constructor installs the layout on it; the page stays empty
        // until content is built for it.
        new QVBoxLayout(page);
        n->addTab(page, text(t));
    }
    return n;
}

// How a row shows its value: typed text, read-only text, a choice from the field's own list, or a
// choice from texts the caller offers.
enum class Cell { entry, label, combo, editable };

// Adds one row for field `id`. The label and the value both come from the form, so the caller
// names just the id and the kind of cell. `offered` matters to `Cell::editable` alone and is
// ignored by the other kinds.
void add_row(QFormLayout *form, Form &f, int id, Cell cell, QWidget *parent,
             const QStringList &offered = {}) {
    QWidget *w = nullptr;
    switch (cell) {
        case Cell::entry:
            w = entry(f.value(id), parent);
            break;
        case Cell::label:
            w = value_label(f.value(id), parent);
            break;
        case Cell::combo:
            w = combo(f.value(id), f.field(id).list, parent);
            break;
        case Cell::editable:
            w = editable_combo(f.value(id), offered, parent);
            break;
    }
    form->addRow(text(f.field(id).label), w);
}

}  // namespace

// ---- Current outputs ---------------------------------------------------

void Tab1::create_base_cont2() {
    auto *frame = new QGroupBox(QStringLiteral("Токовые выходы"), this);
    auto *box = new QVBoxLayout(frame);
    current_notebook = notebook({"Токовый выход №1", "Токовый выход №2"}, frame);
    box->addWidget(current_notebook);
    side_column_->addWidget(frame);
    // The first page is built by hand: adding the first tab already made it current, before the
    // signal was connected, so no selection will arrive for it.
    create_exit_param(0);
    connect(current_notebook, &QTabWidget::currentChanged, this, &Tab1::select_tab_exit);
}

void Tab1::select_tab_exit(int index) {
    create_exit_param(index);
}

// `index` only picks the page that carries the content. Both outputs use the same field ids and
// the same form, and it is the read and write handlers that tell the outputs apart.
void Tab1::create_exit_param(int index) {
    // The previous content goes in and the new one is remembered in its place, so the next
    // selection knows what it replaces.
    QWidget *content = current_page_ = fresh_content(current_notebook, index, current_page_);
    auto *form = new QFormLayout(content);
    Form &f = *current_form_;
    add_row(form, f, current_parameter, Cell::combo, content);
    add_row(form, f, current_range, Cell::combo, content);
    add_row(form, f, current_qvp, Cell::entry, content);
    add_row(form, f, current_qnp, Cell::entry, content);
    add_row(form, f, current_kfilter, Cell::entry, content);
    add_row(form, f, current_status, Cell::label, content);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(
        f.button(QStringLiteral("Прочитать"), content, [this] { click_read_current1(); }));
    buttons->addWidget(
        f.button(QStringLiteral("Записать"), content, [this] { click_write_current1(); }));
    form->addRow(buttons);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    content->show();
}

// Outputs count from 1 and pages from 0. With the second page open the output is 2, and the
// parameter register 400363 with stride 1 becomes 400364. The number is taken at the click, so a
// later change of page does not redirect this read.
void Tab1::click_read_current1() {
    const int output = current_notebook->currentIndex() + 1;
    current_form_->read({std::begin(current_reads), std::end(current_reads)}, output);
}

// Takes the output number as the read does. The status row is shown but is not in
// `current_writes`, its register being read-only.
void Tab1::click_write_current1() {
    current_form_->write(current_writes, current_notebook->currentIndex() + 1);
}

// ---- Resistance thermometer --------------------------------------------

void Tab1::create_base_cont4() {
    auto *frame = new QGroupBox(QStringLiteral("Температурный модуль"), this);
    auto *box = new QVBoxLayout(frame);
    temp_notebook = notebook({"Текущие данные", "Настройки", "Точка сопр."}, frame);
    box->addWidget(temp_notebook);
    side_column_->addWidget(frame);
    // Same order as for the current outputs: first page by hand, then the connection.
    create_temp_param(0);
    connect(temp_notebook, &QTabWidget::currentChanged, this, &Tab1::select_tab_temp);
}

void Tab1::select_tab_temp(int index) {
    create_temp_param(index);
}

// Each sub-tab shows a different part of the one thermometer form, so here `index` decides the
// rows and the buttons as well as the page.
void Tab1::create_temp_param(int index) {
    QWidget *content = temp_page_ = fresh_content(temp_notebook, index, temp_page_);
    auto *form = new QFormLayout(content);
    Form &f = *temp_form_;
    auto *buttons = new QHBoxLayout;
    // The handler is captured by value: the button is clicked long after this lambda and its
    // arguments are gone.
    const auto button = [&](const char *title, void (Tab1::*click)()) {
        buttons->addWidget(f.button(text(title), content, [this, click] { (this->*click)(); }));
    };
    switch (index) {
        case 0:
            add_row(form, f, temp_state, Cell::label, content);
            add_row(form, f, temp_value, Cell::label, content);
            add_row(form, f, temp_errors, Cell::label, content);
            button("Прочитать", &Tab1::click_read_temp_data);
            break;
        case 1:
            // The offered texts stand in the order of `rule_temp_list`; the control on the third
            // sub-tab lists them the other way round, as its register does.
            add_row(form, f, temp_rule, Cell::editable, content, {"Вкл", "Откл"});
            add_row(form, f, temp_type, Cell::label, content);
            add_row(form, f, temp_rnn, Cell::entry, content);
            add_row(form, f, temp_rvn, Cell::entry, content);
            button("Прочитать", &Tab1::click_read_temp_settings);
            button("Записать", &Tab1::click_write_settings);
            break;
        // Index 2, the resistance point. Being the default branch, it would also take the index of
        // a page added later.
        default:
            add_row(form, f, temp_status, Cell::label, content);
            add_row(form, f, temp_rmeasured, Cell::label, content);
            add_row(form, f, temp_rule_settings, Cell::editable, content, {"Откл", "Вкл"});
            for (int id : {temp_rop, temp_kr1, temp_kr2, temp_kr0, temp_rmin, temp_rmax})
                add_row(form, f, id, Cell::entry, content);
            button("Прочитать", &Tab1::click_read_temp_point);
            button("Записать", &Tab1::click_write_point);
            break;
    }
    form->addRow(buttons);
    content->show();
}

// No channel is passed: there is one thermometer input and its registers have stride 0.
void Tab1::click_read_temp_data() {
    temp_form_->read({std::begin(temp_data_reads), std::end(temp_data_reads)});
}

void Tab1::click_read_temp_settings() {
    temp_form_->read({std::begin(temp_settings_reads), std::end(temp_settings_reads)});
}

// The sensor type is read and shown on this sub-tab but not written.
void Tab1::click_write_settings() {
    temp_form_->write(temp_settings_writes);
}

void Tab1::click_read_temp_point() {
    temp_form_->read({std::begin(temp_point_reads), std::end(temp_point_reads)});
}

void Tab1::click_write_point() {
    temp_form_->write(temp_point_writes);
}

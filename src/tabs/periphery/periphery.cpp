#include "tabs/periphery/periphery.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "tabs/periphery/periphery_map.h"

using namespace periphery;

namespace {

// The first texts of each form, in field order.
constexpr const char *exit_initial[] = {"Отключен", "Низкий", "Исправен", "Без ошибок", "Нет",
                                        "Нет",      "Нет",    "0",        "0.000",      "0.0000000",
                                        "0.000",    "0.00",   "0.00",     "0.00000"};
static_assert(std::size(exit_initial) == std::size(exit_fields));
constexpr const char *current_initial[] = {"Нет", "0-5", "0", "0", "1", "Без ошибок"};
static_assert(std::size(current_initial) == std::size(current_fields));
// "OK" in Latin letters and "0,00" with a comma until the first read.
constexpr const char *temp_initial[] = {
    "OK",   "0,00", "Отключен", "Откл.",    "Pt500/1.385", "500.000",  "842.400", "Норма",
    "0.00", "Вкл",  "505.000",  "0.000000", "0.000000",    "0.000000", "50.000",  "2000.000"};
static_assert(std::size(temp_initial) == std::size(temp_fields));

}  // namespace

Tab1::Tab1(QWidget *parent)
    : QWidget(parent),
      // The runner is constructed after the forms but used only once built.
      exit_form_(std::make_unique<Form>(exit_fields, exit_initial, jobs_)),
      current_form_(std::make_unique<Form>(current_fields, current_initial, jobs_)),
      temp_form_(std::make_unique<Form>(temp_fields, temp_initial, jobs_)),
      textvariable_type_reg(exit_form_->value(exit_type)) {
    auto *row = new QHBoxLayout(this);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *exit_holder = new QWidget(this);
    exit_column_ = new QVBoxLayout(exit_holder);
    exit_column_->setAlignment(Qt::AlignTop);
    exit_column_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(exit_holder, 0, Qt::AlignTop);
    // The output's frame is as large as the largest type's rows, so that a
    // read that changes the type moves neither its buttons nor the columns
    // beside it.
    for (const char *type : type_list) {
        show_exit_type(text(type));
        exit_frame->ensurePolished();
        exit_size_ = exit_size_.expandedTo(exit_frame->sizeHint());
    }
    create_base_cont1();
    // The outputs and the thermometer one above the other: side by side
    // they are wider than a 1024-pixel screen.
    side_column_ = new QVBoxLayout;
    side_column_->setAlignment(Qt::AlignTop);
    row->addLayout(side_column_);
    create_base_cont2();
    create_base_cont4();
    row->addStretch();
}

Tab1::~Tab1() = default;

// ---- Universal output --------------------------------------------------

void Tab1::create_base_cont1() {
    if (exit_frame) {
        // The pick that asked for the rebuild may come from a widget of the
        // old frame, still inside its own signal.
        exit_frame->hide();
        exit_frame->deleteLater();
        exit_buttons_->hide();
        exit_buttons_->deleteLater();
    }
    exit_frame = new QGroupBox(QStringLiteral("Универс. вых. №0"), exit_column_->parentWidget());
    exit_frame->setMinimumSize(exit_size_);
    auto *form = new QFormLayout(exit_frame);
    form->addRow(QStringLiteral("Тип"), combo(exit_form_->value(exit_type), type_list, exit_frame));
    exit_column_->insertWidget(0, exit_frame);

    exit_buttons_ = new QWidget(exit_column_->parentWidget());
    auto *buttons = new QHBoxLayout(exit_buttons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(exit_form_->button(QStringLiteral("Прочитать"), exit_buttons_,
                                          [this] { click_read_exit(); }));
    buttons->addWidget(exit_form_->button(QStringLiteral("Записать"), exit_buttons_,
                                          [this] { click_write_exit(); }));
    buttons->addStretch();
    exit_column_->insertWidget(1, exit_buttons_);
    // Shown now rather than at the next event: a read right after a pick
    // finds the new widgets.
    exit_frame->show();
    exit_buttons_->show();
}

void Tab1::change_type_exit() {
    show_exit_type(exit_form_->value(exit_type).get());
}

void Tab1::show_exit_type(const QString &type) {
    create_base_cont1();
    Form &f = *exit_form_;
    auto *form = static_cast<QFormLayout *>(exit_frame->layout());
    const auto label = [&](int id) { return text(f.field(id).label); };
    const auto add_entry = [&](int id) { form->addRow(label(id), entry(f.value(id), exit_frame)); };
    const auto add_label = [&](int id) {
        form->addRow(label(id), value_label(f.value(id), exit_frame));
    };
    const auto add_combo = [&](int id) {
        form->addRow(label(id), combo(f.value(id), f.field(id).list, exit_frame));
    };
    // An entry with its own "Ввод" that writes it alone.
    const auto add_entered = [&](int id, void (Tab1::*enter)()) {
        auto *cell = new QWidget(exit_frame);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(entry(f.value(id), cell));
        h->addWidget(f.button(QStringLiteral("Ввод"), cell, [this, enter] { (this->*enter)(); }));
        form->addRow(label(id), cell);
    };

    if (type == text(type_list[1])) {
        add_combo(exit_active);
        add_label(exit_state);
        add_label(exit_errors);
        add_combo(exit_logic_parameter);
    } else if (type == text(type_list[2])) {
        add_combo(exit_active);
        add_label(exit_state);
        add_label(exit_errors);
        add_combo(exit_pulse_parameter);
        add_entry(exit_pulse_duration);
        add_entry(exit_qvp);
        add_entered(exit_ki, &Tab1::entry_entry_ki_un_exit);
    } else if (type == text(type_list[3])) {
        add_combo(exit_active);
        add_label(exit_state);
        add_label(exit_errors);
        add_combo(exit_frequency_parameter);
        add_entry(exit_qvp);
        add_entry(exit_qnp);
        add_entry(exit_fmax);
        add_label(exit_ftec);
        add_entered(exit_constant, &Tab1::entry_impuls_exit);
    }
    exit_frame->show();
}

void Tab1::click_read_exit() {
    exit_form_->run([](const Session &s) {
        // A type outside the list changes nothing and reads nothing more.
        const ReadValue type = s.read(exit_type);
        if (!type.ok) return;
        std::span<const int> rest;
        switch (type.number) {
            case 1:
                rest = exit_reads_logic;
                break;
            case 2:
                rest = exit_reads_pulse;
                break;
            case 3:
                rest = exit_reads_frequency;
                break;
            default:
                return;
        }
        for (int id : rest) {
            if (s.cancelled()) return;
            s.read(id);
        }
    });
}

void Tab1::click_write_exit() {
    const QString type = exit_form_->value(exit_type).get();
    std::span<const int> order = exit_writes_type;
    if (type == text(type_list[1])) order = exit_writes_logic;
    if (type == text(type_list[2])) order = exit_writes_pulse;
    if (type == text(type_list[3])) order = exit_writes_frequency;
    exit_form_->write(order);
}

void Tab1::entry_entry_ki_un_exit() {
    const int only[] = {exit_ki};
    exit_form_->write(only);
}

void Tab1::entry_impuls_exit() {
    const int only[] = {exit_constant};
    exit_form_->write(only);
}

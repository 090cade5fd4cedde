/*
 * Builds the settings page around one form whose fields stand for instrument registers, with the
 * clock group sharing the same job runner. Buttons start jobs through the form; code on the job
 * side reads and writes registers and hands changes of the shared config values to the GUI thread
 * by posting them. read_parameters is the common path: the read-all button runs it, and a
 * device-kind write ends with it. In that path a config value is stored before the text that
 * depends on it is set.
 */
#include "tabs/system_settings/system_settings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "core/checks.h"
#include "core/messages.h"
#include "engine/dialogs.h"
#include "line/config.h"
#include "tabs/system_settings/device_clock.h"
#include "tabs/system_settings/system_settings_map.h"

using namespace system_settings;

// The ten starting texts match settings_fields by position, so adding or moving a field there
// means changing this list too. The last initialiser reaches through form_, so form_ must be
// declared before that member.
Tab10::Tab10(QWidget *parent)
    : QWidget(parent),
      // The runner is constructed after the form but used only once built.
      // "4x" with a Latin x until the first read.
      form_(std::make_unique<Form>(
          settings_fields,
          std::vector<QString>{"1", "19200", "50", "0", "0", text("РАБОТА"), "4x лучевой",
                               text("Многоканальный"), "1", "1"},
          jobs_)),
      textvariable_configuration_device(form_->value(configuration_device)) {
    Form &f = *form_;
    const auto label = [&](int id) { return new QLabel(text(f.field(id).label), this); };
    auto *page = new QVBoxLayout(this);
    page->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *top = new QHBoxLayout;
    auto *read_all =
        f.button(QStringLiteral("Прочитать параметры"), this, [this] { readparameters(); });
    read_all->setObjectName(QStringLiteral("readparameters"));
    top->addWidget(read_all);
    top->addStretch();
    page->addLayout(top);

    auto *upper = new QHBoxLayout;
    auto *link = new QGroupBox(QStringLiteral("Настройка связи прибора"), this);
    auto *grid = new QGridLayout(link);
    // Widgets carry the names of their fields and buttons those of their
    // methods.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // Lays out one row of label, field and write button. The button's closure copies the member
    // pointer, since a click comes long after this constructor and its locals are gone.
    const auto add_written = [&](int row, int id, QWidget *field, const char *name,
                                 void (Tab10::*write)()) {
        grid->addWidget(label(id), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(
            named(f.button(QStringLiteral("Записать"), link, [this, write] { (this->*write)(); }),
                  name),
            row, 2);
    };
    add_written(0, adress, named(entry(f.value(adress), link), "adress"), "writeadress",
                &Tab10::writeadress);
    add_written(1, rate, named(combo(f.value(rate), rate_settings_list, link), "rate"), "writerate",
                &Tab10::writerate);
    add_written(2, rts, named(entry(f.value(rts), link), "rts"), "writerts", &Tab10::writerts);
    grid->addWidget(named(f.button(QStringLiteral("Прочитать"), link, [this] { readsettings(); }),
                          "readsettings"),
                    3, 0, 1, 3, Qt::AlignLeft);
    upper->addWidget(link, 0, Qt::AlignTop);
    clock_ = new DeviceClock(jobs_, this);
    upper->addWidget(clock_, 0, Qt::AlignTop);
    upper->addStretch();
    page->addLayout(upper);

    auto *values = new QGroupBox(this);
    auto *rows = new QGridLayout(values);
    int row = 0;
    // Four display-only rows. The counter moves on after the value is placed, so it stands at 4
    // for the device-kind row below.
    for (const auto &[id, name] :
         {std::pair{second_computer, "second_computer"},
          std::pair{primary_computer, "primary_computer"}, std::pair{work_mode, "work_mode"},
          std::pair{configuration, "configuration"}}) {
        rows->addWidget(label(id), row, 0);
        rows->addWidget(named(value_label(f.value(id), values), name), row++, 1);
    }
    rows->addWidget(label(configuration_device), row, 0);
    rows->addWidget(named(combo(f.value(configuration_device), configuration_device_list, values),
                          "configuration_device"),
                    row, 1);
    rows->addWidget(named(f.button(QStringLiteral("Записать"), values, [this] { writedevice(); }),
                          "writedevice"),
                    row, 2);
    page->addWidget(values, 0, Qt::AlignLeft);

    auto *commands = new QHBoxLayout;
    commands->addWidget(named(
        f.button(QStringLiteral("Инициализация"), this, [this] { initdevice(); }), "initdevice"));
    commands->addWidget(
        named(f.button(QStringLiteral("Обнуление объёмов"), this, [this] { nulldevice(); }),
              "nulldevice"));
    commands->addStretch();
    page->addLayout(commands);
}

Tab10::~Tab10() = default;

// Runs on the job thread: interface settings, clock, plain values, then the two numbers that are
// also kept in config. Cancellation is checked before each read in the two loops.
void Tab10::read_parameters(const Session &s) {
    for (int id : interface_reads) {
        if (s.cancelled()) return;
        s.read(id);
    }
    clock_->read_time_mode(s);
    for (int id : value_reads) {
        if (s.cancelled()) return;
        s.read(id);
    }
    const ReadValue conf = s.read(configuration);
    // The number must be a valid index into the list before it is stored. A failed or out-of-range
    // answer leaves the earlier value in place.
    if (conf.ok && conf.number >= 0 && conf.number < std::ssize(configuration_list))
        s.post([v = int(conf.number)] { config::configuration_dev = v; });
    // The fan-out that the new text runs must already see the new kind.
    const ReadValue kind = read_register(configuration_device_reg);
    if (kind.ok && kind.number >= 0 && kind.number < std::ssize(configuration_device_list)) {
        s.post([this, kind] {
            const int v = int(kind.number);
            config::configuration_device = v;
            textvariable_configuration_device.set(text(configuration_device_list[v]),
                                                  Origin::of(kind));
        });
    }
}

void Tab10::readparameters() {
    form_->run([this](const Session &s) { read_parameters(s); });
}

void Tab10::readsettings() {
    // Reads the same ids that read_parameters begins with, without the clock or the other values.
    form_->read({std::begin(interface_reads), std::end(interface_reads)});
}

void Tab10::writeadress() {
    write_line_setting(adress);
}

void Tab10::writerate() {
    write_line_setting(rate);
}

// Shared by address and rate, the two settings that change how the instrument is reached. After a
// successful write it emits the new value, so that the listener can follow.
void Tab10::write_line_setting(int id) {
    // The value is taken now, because the field may be edited again before the write completes.
    const int only[] = {id};
    // The form refuses what does not convert before this is ever used.
    const int value = form_->value(id).get().toInt();
    form_->write(only, 1, [this, id, value] {
        if (!form_->last_write_ok()) return;
        // Zero stands for the setting that did not change: a new rate of 19200 is emitted as (0,
        // 19200), a new address of 5 as (5, 0).
        emit instrument_moved(id == adress ? value : 0, id == rate ? value : 0);
    });
}

// Written without the instrument_moved signal that address and rate send.
void Tab10::writerts() {
    const int only[] = {rts};
    form_->write(only);
}

// Writes the device kind, then brings config and the page in line with it in the same job: kind,
// channel count, configuration, and finally a full read. A failed write ends the job before any of
// that, so config keeps the old kind.
void Tab10::writedevice() {
    const FieldDef &f = form_->field(configuration_device);
    const auto v = convert(f, form_->value(configuration_device).get()).value;
    if (!v) return;  // the combo box holds list texts only
    const int only[] = {configuration_device};
    if (!link_ready() || !form_->chosen_or_read(only)) return;
    // The write is planned here and moved into the job by value, so the job does not depend on the
    // field's later text.
    form_->run([this, w = plan_write(f, *v, 1)](const Session &s) {
        // A result of 0 or more means failure and a negative one means that all went through; the
        // single write here can fail only as index 0.
        if (run_writes({&w, 1}) >= 0) {
            s.post([label = QString::fromUtf8(w.label)] {
                dialogs::error(msg::write_error_title, msg::write_failed(label, 0));
            });
            return;
        }
        const int kind = w.words[0];
        // Takes the number just sent, without waiting for it to be read back.
        s.post([kind] {
            config::configuration_device = kind;
            dialogs::note(msg::written);
        });
        // The channel count is read again after the kind has changed. A failed read stores the
        // read_failed marker instead of keeping the count from the former kind.
        const ReadValue channels = read_register(number_channel_reg);
        s.post([v = channels.ok ? int(channels.number) : config::read_failed] {
            config::number_channel = v;
        });
        const ReadValue conf = s.read(configuration);
        if (conf.ok && conf.number >= 0 && conf.number < std::ssize(configuration_list))
            s.post([v = int(conf.number)] { config::configuration_dev = v; });
        // The full read comes last, so the fan-out run by the new kind's text follows the posts
        // above.
        read_parameters(s);
    });
}

// Asks first, with No as the default button, so an accidental Enter sends nothing. The command
// goes out after an explicit yes.
void Tab10::command(int id, const QString &title, const QString &question) {
    if (!dialogs::question(title, question, this, dialogs::Default::No)) return;
    const int only[] = {id};
    form_->command(only);
}

void Tab10::initdevice() {
    command(init_device, msg::init_title, msg::init_question);
}

// Shares the confirmation step with initdevice; only the field id and the wording differ.
void Tab10::nulldevice() {
    command(null_volume, msg::confirm_title, msg::reset_volumes_question);
}

// The instrument's clock, its summer/winter time-change mode and the two
// change dates. These go through the library's clock operations, not the
// register layer, and only while the link is open.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/form.h"
#include "line/config.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace device_clock {

// The quantities behind the library's clock selectors and the mode.
inline constexpr Register date_time_reg{432769, 0, Read::none, Write::none};
inline constexpr Register winter_time_reg{432771, 0, Read::none, Write::none};
inline constexpr Register summer_time_reg{432773, 0, Read::none, Write::none};
inline constexpr Register translation_mode_reg{400065, 0, Read::none, Write::none};

// Selectors of read_date / write_date.
enum Selector { clock_selector = 0, winter_selector = 1, summer_selector = 2 };

enum Mode { no_change = 0, standard = 1, user = 2 };

enum Field { date_time, translation_mode, winter_time, summer_time };
inline constexpr FieldDef clock_fields[] = {
    {"Дата/Время", date_time_reg},
    {"Режим перевода", translation_mode_reg, config::time_modes},
    {"На зимнее время", winter_time_reg},
    {"На летнее время", summer_time_reg},
};

// The device counts seconds in a signed 32-bit word pair: 19/01/38 03:14:07
// is its last second.
inline constexpr int64_t max_device_seconds = 2147483647;
// The change to winter time comes at least a day after the one to summer.
inline constexpr int64_t min_change_gap = 86400;

// One write of the clock's sequence: the mode word, or a date under its
// selector.
struct ClockWrite {
    Field field;
    uint32_t value;
};

// What a write sends, decided from the fields before anything goes out.
struct ClockPlan {
    QStringList warnings;  // why it is refused, in order; any refuses it all
    std::vector<ClockWrite> writes;
    bool send() const { return warnings.isEmpty(); }
};
// `mode` 0-2: the mode, the clock, and in mode 2 the change dates.
ClockPlan plan_clock_write(int mode, const QString &date, const QString &winter,
                           const QString &summer);
// The clock alone.
ClockPlan plan_clock_only(const QString &date);

// Seconds as the device's two words, high word first.
uint32_t join_clock_words(uint16_t high, uint16_t low);

}  // namespace device_clock

class DeviceClock : public QGroupBox {
public:
    DeviceClock(JobRunner &runner, QWidget *parent = nullptr);
    ~DeviceClock() override;

    Form &form() { return *form_; }

    // Job side: each posts its texts and warnings to the GUI thread.
    void read_time_mode(const Session &s);
    void read_date(const Session &s, int mode);

    // Buttons and the mode pick (GUI thread).
    void writetime();
    void writesystemtime();
    void time_mode_selected();

    // The change dates last read or about to be written.
    QString user_time_winter{QString::fromLatin1(config::unix_starting_date)};
    QString user_time_summer{QString::fromLatin1(config::unix_starting_date)};

    QLineEdit *date_time = nullptr;
    QComboBox *translation_mode = nullptr;
    QLineEdit *winter_time = nullptr;
    QLineEdit *summer_time = nullptr;
    QPushButton *write_button = nullptr;
    QPushButton *system_time_button = nullptr;

private:
    void set_change_fields(int mode);
    // Sends the plan's writes in order; the first that fails ends them and
    // is named in one box, a write that went through reads back when
    // `read_back`.
    void write_plan(const device_clock::ClockPlan &plan, bool read_back);
    std::unique_ptr<Form> form_;
    // Where the change dates kept above came from.
    Origin winter_origin_, summer_origin_;
};

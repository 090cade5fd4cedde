// The instrument's clock, its summer/winter time-change mode and the two
// change dates. These go through the library's clock operations, not the
// register layer, and only while the link is open.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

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

// What a write sends, decided from the fields before anything goes out.
struct ClockPlan {
    QStringList warnings;  // shown before the write, in order
    bool send = false;     // false: nothing at all goes out
    int mode = no_change;
    std::optional<uint32_t> device_time;  // nullopt: the clock is not set
    bool keep_date = false;               // the read-back leaves the refused date text
    bool change_dates = false;
    uint32_t winter = 0, summer = 0;
};
// `mode` 0-2; the change dates are looked at in mode 2 only.
ClockPlan plan_clock_write(int mode, const QString &date, const QString &winter,
                           const QString &summer);

// Seconds as the device's two words, high word first.
uint32_t join_clock_words(uint16_t high, uint16_t low);

}  // namespace device_clock

class DeviceClock : public QGroupBox {
public:
    DeviceClock(JobRunner &runner, QWidget *parent = nullptr);
    ~DeviceClock() override;

    Form &form() { return *form_; }

    // Job side: each posts its texts and warnings to the GUI thread.
    // `keep_date` leaves the date field as it is.
    void read_time_mode(const Session &s, bool keep_date = false);
    // `written` silences every warning.
    void read_date(const Session &s, int mode, bool written = false, bool keep_date = false);
    void write_time_mode(const Session &s, const device_clock::ClockPlan &plan);
    void write_date(const Session &s, const device_clock::ClockPlan &plan);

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
    std::unique_ptr<Form> form_;
};

// Shared run-time state and the loaded device link library.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/checks.h"

// The device link library's operations, resolved once at start.
struct LinkLibrary {
    int (*build_server)(int, const char *, int, char, uint32_t, uint32_t, uint32_t,
                        uint32_t) = nullptr;
    int (*close_connection)() = nullptr;
    int (*read_discrete_output_type)(uint16_t *, int) = nullptr;
    int (*read_discrete_output_type32)(uint16_t *, int) = nullptr;
    int (*read_reg_entry)(uint16_t *, int) = nullptr;
    int (*read_discrete_input)(uint16_t *, int) = nullptr;
    int (*read_discrete_input32)(uint16_t *, int) = nullptr;
    int (*read_reg_entry_input)(uint16_t *, int) = nullptr;
    int (*read_discrete_input64)(uint16_t *, int) = nullptr;
    int (*write_discrete_output_type)(uint16_t *, int) = nullptr;
    int (*write_discrete_output_type32)(uint16_t *, int) = nullptr;
    int (*write_reg_entry)(uint16_t *, int) = nullptr;
    int (*read_date)(uint16_t *, int) = nullptr;
    int (*write_date)(uint16_t *, int) = nullptr;
    int (*read_time_mode)(uint16_t *) = nullptr;
    int (*write_time_mode)(uint16_t *) = nullptr;
    int (*read_archive)(const uint8_t *, const uint8_t *, const uint8_t *, int, uint8_t *,
                        int) = nullptr;
    // Optional: null when the library has no traffic observer.
    void (*set_traffic_observer)(void (*)(void *, const uint8_t *, int, const uint8_t *, int, int,
                                          int),
                                 void *) = nullptr;
    // Optional: null when the library reaches no instrument over TCP.
    int (*build_server_tcp)(int, int, const char *, int, uint32_t, uint32_t, uint32_t,
                            uint32_t) = nullptr;
    int (*link_status)() = nullptr;
    int (*identify_device)(uint8_t *, int) = nullptr;
    bool has_tcp() const { return build_server_tcp && link_status && identify_device; }
    // Optional each on its own: the connect's deadline in ms, a new target
    // on the open link, the link's own connects.
    void (*set_connect_timeout)(uint32_t) = nullptr;
    int (*set_link_target)(int, uint32_t, uint32_t) = nullptr;
    void (*set_link_event_observer)(void (*)(void *, int, const char *, int), void *) = nullptr;
};

namespace config {

inline constexpr const char *so_file = "./c_files/main.so";

// Loads the library at `path` into c_program. On failure returns false and
// says why in `error`.
bool load_library(const char *path, std::string &error);
extern LinkLibrary c_program;

// A failed read of a configuration register is kept as this value: the
// tabs then fall back to the one-channel multichannel view.
inline constexpr int read_failed = -1;

// Link state: -1 closed, 0 open, else the failing result of the last open,
// or closed_by_peer.
extern std::atomic<int> return_code;
// The other side closed the TCP connection during a transaction.
inline constexpr int closed_by_peer = -9;
// The serial port's device went away under the open link (an adapter pulled).
inline constexpr int port_gone = -10;
// The link is open: what the last open and close left (flag_connction only
// says whether tab changes read).
inline bool link_open() {
    return return_code.load() == 0;
}
// Counts the engineer's connects: a value read under an earlier one may be
// of another instrument.
extern std::atomic<int> link_generation;

// Write sequences under way: the window does not close on one unasked,
// since a group cut short leaves the instrument half-written.
extern std::atomic<int> writes_running;
class WritingScope {
public:
    WritingScope() { ++writes_running; }
    ~WritingScope() { --writes_running; }
    WritingScope(const WritingScope &) = delete;
    WritingScope &operator=(const WritingScope &) = delete;
};

extern std::atomic<int> tab_num;
extern std::atomic<int> device_num;
extern std::atomic<int> number_of_retries;
extern std::atomic<int> number_channel;        // or read_failed
extern std::atomic<int> configuration_dev;     // 0..7
extern std::atomic<int> configuration_device;  // 0..1, or read_failed
extern std::atomic<int> flag_connction;

extern std::atomic<int> flag_stop_read_arch;

// Flags of the doser, parameters and calibration tabs. The stop requests
// that were the texts "0"/"1" are the numbers 0/1 here.
extern std::atomic<int> flag_stop_read;     // doser worker: 1 = stop
extern std::atomic<int> flag_doser_read;    // a doser poll cycle is in progress
extern std::atomic<int> flag_doser;         // a doser panel has been built
extern std::atomic<int> flag_change_doser;  // the set-dose row exists
extern std::atomic<int> flag_cont1;         // the parameters panel has been built
extern std::atomic<int> flag_stop_callibration, flag_stop_sensor, flag_stop_delay;
extern std::atomic<int> flag_read_callibration, flag_read_sensor, flag_read_delay;
extern std::atomic<int> read_callibration, read_sensor, read_delay;
// Channel sub-tab (1-4) the running calibration was started on; 0 none.
extern std::atomic<int> callibration_channel;

using ::regex_pattern;
inline constexpr const char *unix_starting_date = "01/01/70 00:00:00";
inline constexpr const char *time_modes[] = {"нет перевода", "стандартный", "пользоват."};

// Channels 1..4 that the measurements and status tabs show for the current
// device kind, configuration and channel count.
bool channel_shown(int channel);
int shown_channel_count();

}  // namespace config

/*
 * Holds the shared run-time state, loads the link library and works out which channels are shown.
 * load_library() fills a local table and publishes it in c_program only once all required
 * operations are found, so a failed load leaves the earlier table alone. The atomics can be read
 * from any thread one by one, but several read together are no consistent snapshot. c_program is a
 * plain struct, so loading has to finish before other threads call through it.
 */
#include "line/config.h"

#include <dlfcn.h>

#include <type_traits>

#include "line/traffic_log.h"

namespace config {

LinkLibrary c_program;

// Starts as closed. link_lost() overwrites it when the link breaks; open_link() and
// close_link_now() store nothing here, so that is left to whoever calls them.
std::atomic<int> return_code{-1};
std::atomic<int> writes_running{0};
std::atomic<int> link_generation{0};
std::atomic<int> tab_num{0};
std::atomic<int> device_num{1};
// Attempts in total, not extra ones after the first; the access layer and the archive read raise
// anything below 1 to 1.
std::atomic<int> number_of_retries{1};
std::atomic<int> number_channel{0};
std::atomic<int> configuration_dev{0};
std::atomic<int> configuration_device{0};
std::atomic<int> flag_connction{0};
std::atomic<int> flag_stop_read_arch{0};
std::atomic<int> flag_stop_read{0};
std::atomic<int> flag_doser_read{0};
std::atomic<int> flag_doser{0};
std::atomic<int> flag_change_doser{0};
std::atomic<int> flag_cont1{0};
std::atomic<int> flag_stop_callibration{0}, flag_stop_sensor{0}, flag_stop_delay{0};
std::atomic<int> flag_read_callibration{0}, flag_read_sensor{0}, flag_read_delay{0};
std::atomic<int> read_callibration{0}, read_sensor{0}, read_delay{0};
std::atomic<int> callibration_channel{0};

namespace {

template <typename Fn>
bool resolve(void *handle, const char *name, Fn &slot, std::string &error) {
    void *sym = dlsym(handle, name);
    if (!sym) {
        error = std::string("нет операции ") + name;
        return false;
    }
    slot = reinterpret_cast<Fn>(sym);
    return true;
}

}  // namespace

bool load_library(const char *path, std::string &error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not at the first call on
    // the line.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        error = why ? why : "dlopen failed";
        return false;
    }
    LinkLibrary lib;
    // The chain stops at the first missing name, which is the one left in error.
    bool ok =
        resolve(handle, "build_server", lib.build_server, error) &&
        resolve(handle, "close_connection", lib.close_connection, error) &&
        resolve(handle, "read_discrete_output_type", lib.read_discrete_output_type, error) &&
        resolve(handle, "read_discrete_output_type32", lib.read_discrete_output_type32, error) &&
        resolve(handle, "read_reg_entry", lib.read_reg_entry, error) &&
        resolve(handle, "read_discrete_input", lib.read_discrete_input, error) &&
        resolve(handle, "read_discrete_input32", lib.read_discrete_input32, error) &&
        resolve(handle, "read_reg_entry_input", lib.read_reg_entry_input, error) &&
        resolve(handle, "read_discrete_input64", lib.read_discrete_input64, error) &&
        resolve(handle, "write_discrete_output_type", lib.write_discrete_output_type, error) &&
        resolve(handle, "write_discrete_output_type32", lib.write_discrete_output_type32, error) &&
        resolve(handle, "write_reg_entry", lib.write_reg_entry, error) &&
        resolve(handle, "read_date", lib.read_date, error) &&
        resolve(handle, "write_date", lib.write_date, error) &&
        resolve(handle, "read_time_mode", lib.read_time_mode, error) &&
        resolve(handle, "write_time_mode", lib.write_time_mode, error) &&
        resolve(handle, "read_archive", lib.read_archive, error);
    if (!ok) {
        dlclose(handle);
        return false;
    }
    // Not one of the fixed operations: a library without it still serves.
    lib.set_traffic_observer =
        reinterpret_cast<decltype(lib.set_traffic_observer)>(dlsym(handle, "set_traffic_observer"));
    // The TCP link too: without all three the serial port alone is offered.
    const auto optional = [handle](const char *name, auto &slot) {
        // A missing symbol stores null without failing the load, so these slots are tested before
        // each use.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    };
    optional("build_server_tcp", lib.build_server_tcp);
    optional("link_status", lib.link_status);
    optional("identify_device", lib.identify_device);
    optional("set_connect_timeout", lib.set_connect_timeout);
    optional("set_link_target", lib.set_link_target);
    optional("set_link_event_observer", lib.set_link_event_observer);
    c_program = lib;  // the handle stays open for the run
    traffic::attach_observer(lib.set_traffic_observer, lib.set_link_event_observer);
    return true;
}

// Channel 1 is always shown. Kind 1 shows nothing more, except in configuration 7, where channel 2
// appears if the count is above 1. Any other kind shows channels up to the count: 3 gives 1 to 3.
// After failed reads (-1 for kind and count) that leaves channel 1.
bool channel_shown(int channel) {
    const int kind = configuration_device.load();
    const int conf = configuration_dev.load();
    const int count = number_channel.load();  // read_failed compares below every count
    if (channel == 1) return true;
    if (kind == 1 && conf != 7) return false;
    if (channel == 2) return count > 1;
    if (kind == 1 && conf == 7) return false;
    return count > channel - 1;
}

int shown_channel_count() {
    int n = 0;
    for (int c = 1; c <= 4; ++c) n += channel_shown(c) ? 1 : 0;
    return n;
}

}  // namespace config

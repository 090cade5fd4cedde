/*
 * Builds an ordered list of places, loads the first that exists through config::load_library() and
 * keeps its path for loaded(). A failed load leaves the remembered path as it was.
 * modbus_version() reads from the libmodbus already in the process and loads none itself.
 */
#include "line/library_path.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "line/config.h"

namespace library_path {

namespace {
constexpr const char *installed = "/usr/lib/flowmon/c_files/main.so";
std::string loaded_path;
}  // namespace

std::vector<std::string> candidates(const std::string &program_dir) {
    std::vector<std::string> paths{config::so_file};
    const auto add = [&paths](const std::string &p) {
        // Compares the text only: a program_dir of "." repeats so_file and is dropped.
        if (std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    };
    if (!program_dir.empty()) add(program_dir + "/c_files/main.so");
    add(installed);
    return paths;
}

bool load(const std::string &program_dir, std::string &path, std::string &error) {
    const auto paths = candidates(program_dir);
    std::error_code ec;
    const auto found = std::find_if(paths.begin(), paths.end(), [&ec](const std::string &p) {
        return std::filesystem::exists(p, ec);
    });
    path = found == paths.end() ? paths.front() : *found;
    // Just this one path is tried: a file that exists but does not load ends the search, with no
    // fallback to later candidates.
    if (!config::load_library(path.c_str(), error)) return false;
    // Absolute, for "О программе": the working directory may change.
    loaded_path = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) loaded_path = path;
    return true;
}

std::string loaded() {
    return loaded_path;
}

std::string modbus_version() {
    // Already in the process as the library's dependency; not loaded anew.
    void *modbus = dlopen("libmodbus.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (!modbus) return {};
    const auto part = [modbus](const char *name) {
        // The version parts are exported variables, so dlsym() gives an address to read from.
        const auto *v = static_cast<const unsigned *>(dlsym(modbus, name));
        return v ? std::to_string(*v) : std::string("?");
    };
    std::string v = part("libmodbus_version_major") + "." + part("libmodbus_version_minor") + "." +
                    part("libmodbus_version_micro");
    // Gives back the reference the dlopen() above took; the link library's own keeps libmodbus
    // loaded.
    dlclose(modbus);
    return v;
}

}  // namespace library_path

// Where the device link library is looked for, and what the program can say
// about the one it loaded.
#pragma once

#include <string>
#include <vector>

namespace library_path {

// The working directory's ./c_files/main.so first (a build tree, a demo),
// then the one beside the program, then the installed one: the program
// runs from any folder.
std::vector<std::string> candidates(const std::string &program_dir);

// Loads the first candidate that exists (the working directory's when none
// does, so the error names it). On failure false, with the path and why.
bool load(const std::string &program_dir, std::string &path, std::string &error);

// The path load() took, or empty.
std::string loaded();

// The libmodbus the loaded library runs on, "3.1.10"; empty when unknown.
std::string modbus_version();

}  // namespace library_path

#pragma once
// The set of content packages found at start-up and the lookup of resources
// by virtual path. The set is built once and then only read.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pak/fmt.hpp"

namespace ov {

// Loads every package below `folder`/ovpak: symbolic links not followed,
// regular files whose name matches "*.pak" regardless of case, in the byte
// order of their paths (so that a tie between packages resolves the same on
// every machine), each logged as it is loaded. A package that fails to open
// is skipped with a warning and counted.
void scanDir(const std::string& folder);

// Scans "." and then the folder part of the program path, and reports the
// number of packages loaded.
void ovPakInit(const std::string& programPath);

// The bytes of a resource from the package with the highest priority for it
// (the first loaded on a tie). Throws "No resource found at path '%s'".
std::vector<std::uint8_t> ovPakGetResource(std::string_view path);
bool ovPakCanFind(std::string_view path);
std::int32_t ovPakGetCount();
std::int32_t ovPakGetFailed();

// The folder part of a program path: "." for a bare program name.
std::string ovPakProgramFolder(const std::string& programPath);

// Forgets every loaded package and the failure count (tests only).
void ovPakResetForTests();

}  // namespace ov

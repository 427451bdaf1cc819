#pragma once
// The JSON-only entry points of the puppet file format: a puppet from a JSON
// document and back. (The binary container is in fmt.hpp; the mode flag that
// tells part records which form they are in is svIsSVPMode there.)

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "suvela2d/fmt/json.hpp"

namespace sv {

class Puppet;

// Sets the mode to JSON, then svLoadJsonDataFromMemory.
std::unique_ptr<Puppet> svLoadJSONPuppet(std::string_view text);
// As svLoadJsonDataFromMemory; the mode flag is left as it is.
std::unique_ptr<Puppet> svLoadPuppetFromMemory(std::span<const std::uint8_t> bytes);
// Parses the text, makes a puppet and reads it; a returned error is thrown.
std::unique_ptr<Puppet> svLoadJsonDataFromMemory(std::string_view text);
// Sets the mode to JSON, then writes svToJson's text to the path (through a
// temporary file in the same folder, renamed over the target).
void svWriteJSONPuppet(const Puppet& puppet, const std::string& path);
// The puppet's document; "null" for a null puppet.
std::string svToJson(const Puppet* puppet);
// The parsed value written back as compact JSON text.
std::string getString(const JsonNode& value);

// Writes the bytes to the path through a temporary file in the same folder
// that is then renamed over it, so that a failed write leaves the old file
// whole. Throws bind::Exception "Cannot write <path>: <reason>".
void svWriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);
// The whole file. Throws bind::Exception "Cannot read <path>".
std::vector<std::uint8_t> svReadWholeFile(const std::string& path);

}  // namespace sv

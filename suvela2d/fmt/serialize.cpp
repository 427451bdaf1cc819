/*
 * Turns JSON text into puppets and back, and carries whole files between disk and memory. Loading
 * parses the text, default-constructs a puppet and has it read the root node; saving serializes
 * into a string first and touches the disk only afterwards. The mode flag is shared state that
 * outlives a call: svLoadJSONPuppet and svWriteJSONPuppet switch it to JSON before handling the
 * puppet, while svToJson and the other loaders work under whatever mode was set last.
 */
#include "suvela2d/fmt/serialize.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "bind/exception.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/fmt/fmt.hpp"

namespace sv {

std::unique_ptr<Puppet> svLoadJsonDataFromMemory(std::string_view text) {
    const JsonDocument doc = JsonDocument::parse(text);
    auto puppet = std::make_unique<Puppet>();
    // The read reports failure as a value; once it is thrown here, the unique_ptr frees the
    // half-read puppet.
    throwIfError(puppet->deserializeFromJson(doc.root()));
    return puppet;
}

std::unique_ptr<Puppet> svLoadJSONPuppet(std::string_view text) {
    svSetSVPMode(false);
    return svLoadJsonDataFromMemory(text);
}

std::unique_ptr<Puppet> svLoadPuppetFromMemory(std::span<const std::uint8_t> bytes) {
    return svLoadJsonDataFromMemory(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string svToJson(const Puppet* puppet) {
    std::string text;
    JsonWriter writer(text);
    if (puppet)
        puppet->serialize(writer);
    else
        writer.putNull();
    writer.flush();
    return text;
}

std::string getString(const JsonNode& value) {
    std::string text;
    JsonWriter writer(text);
    writeValue(writer, value);
    writer.flush();
    return text;
}

void svWriteJSONPuppet(const Puppet& puppet, const std::string& path) {
    svSetSVPMode(false);
    const std::string text = svToJson(&puppet);
    svWriteFileReplacing(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> svReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw bind::Exception("Cannot read " + path + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // tellg gives -1 on failure, which the cast below would turn into an enormous allocation.
    if (size < 0) throw bind::Exception("Cannot read " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw bind::Exception("Cannot read " + path);
    return bytes;
}

void svWriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    fs::path temp = target;
    // Process id and counter keep concurrent writers to one path apart: the first write by process
    // 812 to a.json uses a.json.tmp812-0.
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    auto fail = [&](const std::string& reason) {
        // The error_code overload reports instead of throwing, so a failed removal does not hide
        // the original reason.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw bind::Exception("Cannot write " + path + ": " + reason);
    };
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) fail(std::strerror(errno));
        if (!bytes.empty()) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings buffered write errors to the test below; the destructor, which
        // closes the file before the rename, would drop them.
        out.flush();
        if (!out) fail("the data could not be written");
    }
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) fail(error.message());
}

}  // namespace sv

// Helpers shared by the JSON layer's tests.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "suvela2d/fmt/json.hpp"

namespace svtest {

// The compact text a body writes.
inline std::string written(const std::function<void(sv::JsonWriter&)>& body) {
    std::string out;
    sv::JsonWriter writer(out);
    body(writer);
    writer.flush();
    return out;
}

// A parsed text kept alive beside its document.
class Parsed {
public:
    explicit Parsed(std::string text) : text_(std::move(text)), document_(sv::JsonDocument::parse(text_)) {}
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    sv::JsonNode root() const { return document_.root(); }
    sv::JsonNode operator[](std::string_view key) const { return root().get(key); }

private:
    std::string text_;
    sv::JsonDocument document_;
};

// The message of the error a read returned ("" for success).
inline std::string messageOf(const sv::JsonResult& result) { return result ? result->message : std::string(); }

}  // namespace svtest

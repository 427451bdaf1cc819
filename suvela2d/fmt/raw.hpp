// A JSON value kept as its compact text and written back unchanged: how the
// puppet carries records whose types it does not interpret.
#pragma once

#include <string>

#include "suvela2d/fmt/json.hpp"

namespace sv {

class JsonRawValue {
public:
    // Keeps the value's compact text (numbers as their tokens).
    void read(const JsonNode& value) {
        text_.clear();
        JsonWriter w(text_);
        writeValue(w, value);
        w.flush();
    }
    void write(JsonWriter& writer) const {
        const JsonDocument doc = JsonDocument::parse(text_);
        writeValue(writer, doc.root());
    }
    const std::string& text() const { return text_; }

private:
    std::string text_ = "{}";
};

}  // namespace sv

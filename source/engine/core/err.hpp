#pragma once
// The exception screen: when an exception escapes the game's init callback
// or a frame, the main loop stops the game and shows the message, centred,
// with the engine's version until the window is closed. The lines are
// prepared once and drawn every frame with the engine font.

#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "bind/exception.hpp"
#include "svmath/linalg.hpp"

namespace ov {

// The engine's version identifier: "commit+" and seven hexadecimal digits.
inline constexpr std::string_view ovEngineVersion = "commit+7e3a91c";

// An exception whose message is "FATAL ERROR\n" followed by the given text.
class FatalException : public bind::Exception {
public:
    explicit FatalException(const std::string& message,
                            std::source_location where = std::source_location::current())
        : bind::Exception("FATAL ERROR\n" + message, where) {}
    FatalException(const std::string& message, std::exception_ptr cause,
                   std::source_location where = std::source_location::current())
        : bind::Exception("FATAL ERROR\n" + message, std::move(cause), where) {}
};

// Prepares the lines of the exception's message (one per line feed) with
// GameFont at 20 pixels. Never throws on the message's content: text that is
// not valid UTF-8 shows U+FFFD for each bad sequence.
void ovSetException(const std::exception& exception);
// Draws the lines, centred on the camera target, and the version at the top
// left, then flushes the font. Called once per frame of the exception loop
// with the game framebuffer bound.
void ovRenderException();

// The prepared lines and their offsets from the block's anchor (tests).
const std::vector<std::u32string>& ovExceptionLines();
const std::vector<svmath::vec2>& ovExceptionOffsets();

}  // namespace ov

#pragma once
// Text conversions shared by the fonts, the exception screen, the dialogue
// renderer and the text input. Engine text is UTF-8; text laid out by the
// fonts is UTF-32.

#include <cstddef>
#include <string>
#include <string_view>

#include "bind/exception.hpp"

namespace ov {

// Text that is not well-formed UTF-8, refused by ovToEngineStringChecked.
class Utf8Exception : public bind::Exception {
public:
    using bind::Exception::Exception;
};

// The code point that stands in for every malformed UTF-8 sequence.
inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// Converts UTF-8 to UTF-32. Never throws on bad input: each maximal ill-formed
// subsequence (a stray continuation byte, a truncated sequence, an overlong
// form, a surrogate or a value above U+10FFFF) becomes one U+FFFD, so text
// from an exception or a content file can always be shown.
std::u32string ovToEngineString(std::string_view utf8);

// Converts UTF-8 to UTF-32 and refuses malformed input: the first ill-formed
// sequence throws Utf8Exception "Invalid UTF-8 sequence at byte N" (N counted
// from 0). For text a script hands over, whose author must hear of the typo.
std::u32string ovToEngineStringChecked(std::string_view utf8);

// Length in bytes of the UTF-8 character that starts at `pos`: the whole
// sequence when it is well formed, else the length of its ill-formed prefix
// (at least 1). 0 when `pos` is at or past the end.
std::size_t ovUtf8CharLength(std::string_view utf8, std::size_t pos);

// Offset of the start of the character before `pos` (0 when `pos` is 0).
// Stepping back and forward visits the same boundaries.
std::size_t ovUtf8PrevChar(std::string_view utf8, std::size_t pos);

// UTF-32 back to UTF-8; a value that is no Unicode scalar value (a surrogate
// or above U+10FFFF) becomes U+FFFD.
std::string ovToUTF8(std::u32string_view text);

}  // namespace ov

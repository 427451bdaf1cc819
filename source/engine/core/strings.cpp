#include "engine/core/strings.hpp"

namespace ov {
namespace {

struct Decoded {
    char32_t value;    // the code point, or ReplacementCharacter when ill-formed
    std::size_t size;  // bytes consumed, at least 1
    bool wellFormed = true;
};

// Decodes one character following the well-formed byte sequences of the
// Unicode standard (table 3-7): the second byte's range depends on the first,
// which excludes overlong forms, surrogates and values above U+10FFFF.
Decoded decodeAt(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) return {b0, 1};

    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t value;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {ReplacementCharacter, 1, false};
    }

    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (pos + i >= s.size()) return {ReplacementCharacter, i, false};
        const unsigned char b = byte(pos + i);
        const unsigned char min = i == 1 ? lo : 0x80;
        const unsigned char max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) return {ReplacementCharacter, i, false};
        value = (value << 6) | (b & 0x3F);
    }
    return {value, i};
}

// Decodes the whole text; an ill-formed sequence becomes U+FFFD, or ends the
// conversion with Utf8Exception when `strict`.
std::u32string convert(std::string_view utf8, bool strict) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Decoded d = decodeAt(utf8, pos);
        if (strict && !d.wellFormed)
            throw Utf8Exception("Invalid UTF-8 sequence at byte " + std::to_string(pos));
        out.push_back(d.value);
        pos += d.size;
    }
    return out;
}

}  // namespace

std::u32string ovToEngineString(std::string_view utf8) { return convert(utf8, false); }

std::u32string ovToEngineStringChecked(std::string_view utf8) { return convert(utf8, true); }

std::size_t ovUtf8CharLength(std::string_view utf8, std::size_t pos) {
    if (pos >= utf8.size()) return 0;
    return decodeAt(utf8, pos).size;
}

std::size_t ovUtf8PrevChar(std::string_view utf8, std::size_t pos) {
    if (pos > utf8.size()) pos = utf8.size();
    // Walk forward from the start so that the boundaries are exactly the ones
    // forward stepping visits, also inside ill-formed text. Edited lines are
    // short, so the linear walk costs nothing worth a cleverer scheme.
    std::size_t prev = 0;
    for (std::size_t at = 0; at < pos;) {
        prev = at;
        at += decodeAt(utf8, at).size;
    }
    return prev;
}

std::string ovToUTF8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = ReplacementCharacter;
        const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace ov

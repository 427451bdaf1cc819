/*
 * Checks section tags and converts big-endian 32-bit values to and from bytes. The cursor's reads
 * pass through need, which throws before the position moves, so a failed read leaves the cursor
 * where it was.
 */
#include "suvela2d/fmt/binfmt.hpp"

#include <cstring>

#include "bind/exception.hpp"

namespace sv {

bool svVerifySection(std::span<const std::uint8_t> bytes, std::string_view tag) {
    return bytes.size() >= tag.size() && std::memcmp(bytes.data(), tag.data(), tag.size()) == 0;
}

bool svVerifyMagicBytes(std::span<const std::uint8_t> bytes) { return svVerifySection(bytes, kSVPMagic); }

std::size_t svInterpretDataFromBuffer(std::span<const std::uint8_t> bytes, std::uint32_t& out) {
    if (bytes.size() < 4) throw bind::Exception("Range violation: 4 bytes needed for a 32-bit value");
    // Each byte is widened to unsigned before shifting, as a high first byte would overflow a
    // signed int. Bytes 0, 0, 1, 2 give 258.
    out = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
          static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
    return 4;
}

bool SVPCursor::peekTag(std::string_view tag) const {
    // The length test comes first because subspan is undefined for a position beyond the end.
    return remaining() >= tag.size() && svVerifySection(bytes_.subspan(position_), tag);
}

void SVPCursor::need(std::uint64_t count, std::string_view what) const {
    // Comparing with what remains avoids position + count, which could wrap for a huge count.
    if (count <= remaining()) return;
    throw bind::Exception("SVP data truncated: " + std::string(what) + " needs " + std::to_string(count) +
                          " bytes at offset " + std::to_string(position_) + ", " + std::to_string(remaining()) +
                          " remain");
}

std::uint32_t SVPCursor::u32(std::string_view what) {
    need(4, what);
    std::uint32_t value = 0;
    svInterpretDataFromBuffer(bytes_.subspan(position_, 4), value);
    position_ += 4;
    return value;
}

std::span<const std::uint8_t> SVPCursor::take(std::uint64_t count, std::string_view what) {
    need(count, what);
    // A view into the cursor's bytes, not a copy, so it is valid only as long as they are.
    const auto out = bytes_.subspan(position_, count);
    position_ += count;
    return out;
}

void svAppendU32(std::vector<std::uint8_t>& out, std::uint64_t value, std::string_view what) {
    if (value > 0xFFFFFFFFu)
        throw bind::Exception("SVP format limit: " + std::string(what) + " of " + std::to_string(value) +
                              " does not fit in 32 bits");
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                               static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    out.insert(out.end(), b, b + 4);
}

}  // namespace sv

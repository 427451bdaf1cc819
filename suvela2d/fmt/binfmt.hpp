#pragma once
// The byte-level pieces of the SVP container: its magic and section tags,
// their checks, big-endian 32-bit values, and a bounds-checked cursor over
// the bytes of a file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// "TRNSRTS" and a zero byte.
inline constexpr std::string_view kSVPMagic{"TRNSRTS\0", 8};
inline constexpr std::string_view kSVPTextureSection = "TEX_SECT";
inline constexpr std::string_view kSVPExtensionSection = "EXT_SECT";

// At least 8 bytes, the first 8 the magic.
bool svVerifyMagicBytes(std::span<const std::uint8_t> bytes);
// At least as long as the tag and beginning with it.
bool svVerifySection(std::span<const std::uint8_t> bytes, std::string_view tag);
// Stores the big-endian value of the first 4 bytes and returns 4; fewer than
// 4 bytes throw bind::Exception.
std::size_t svInterpretDataFromBuffer(std::span<const std::uint8_t> bytes, std::uint32_t& out);

// Reads forward through a byte span. Every read is checked against what
// remains (in 64-bit arithmetic) before anything is touched: a read past the
// end throws bind::Exception "SVP data truncated: <what> needs <n> bytes at
// offset <o>, <r> remain".
class SVPCursor {
public:
    explicit SVPCursor(std::span<const std::uint8_t> bytes, std::uint64_t position = 0)
        : bytes_(bytes), position_(position) {}

    std::uint64_t position() const noexcept { return position_; }
    std::uint64_t remaining() const noexcept {
        return position_ >= bytes_.size() ? 0 : bytes_.size() - position_;
    }
    // Whether the next bytes are the tag (false when fewer remain); nothing moves.
    bool peekTag(std::string_view tag) const;

    std::uint32_t u32(std::string_view what);
    std::span<const std::uint8_t> take(std::uint64_t count, std::string_view what);
    void skip(std::uint64_t count, std::string_view what) { (void)take(count, what); }

private:
    void need(std::uint64_t count, std::string_view what) const;

    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_;
};

// Appends a big-endian 32-bit value; throws bind::Exception naming `what`
// when the value does not fit in 32 bits.
void svAppendU32(std::vector<std::uint8_t>& out, std::uint64_t value, std::string_view what);

}  // namespace sv

#pragma once
// The puppet library's images: Texture, one GL 2D texture that keeps the
// image's own channel count and carries a runtime UUID; ShallowTexture, a
// decoded image in memory; the premultiplication functions; and the texture
// loading pass through which the puppet file reader hands its textures to
// the part records, which pick them by index.
//
// Puppet colours are premultiplied by alpha: puppet images are stored that
// way and uploaded exactly as stored.
//
// Channel count to GL format: 1 GL_RED, 2 GL_RG, 3 GL_RGB, any other count
// GL_RGBA. Bytes per pixel follow the format (1 to 4); pixel arrays shorter
// than width * height * bytes per pixel are refused (bind::Exception), as are
// negative sizes, before any GL texture is made.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "svmath/linalg.hpp"

namespace sv {

enum class Filtering : std::int32_t { Linear, Point };

// The GL wrap constants themselves.
enum class Wrapping : std::uint32_t {
    ClampToBorder = 0x812D,
    ClampToEdge = 0x812F,
    Repeat = 0x2901,
    MirroredRepeat = 0x8370,
};

// GL_RED, GL_RG, GL_RGB, or GL_RGBA for any other count.
std::uint32_t svChannelFormat(int channels);
// Bytes per pixel of that format: 1 to 4.
int svFormatBytesPerPixel(int channels);

struct ShallowTexture {
    std::vector<std::uint8_t> data;  // rows top first, no padding, `channels` bytes per pixel
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;        // channel count of `data`
    std::int32_t uploadChannels = 0;  // channel count of a texture made from it

    ShallowTexture() = default;
    // Decodes a file, keeping its stored channel count; `channels` (when not
    // 0) only sets uploadChannels. Failure: "<decoder error text>: <path>".
    ShallowTexture(const std::string& path, int channels);
    // Decodes encoded bytes the same way. Failure: the decoder's error text.
    ShallowTexture(std::span<const std::uint8_t> encoded, int channels);
    // Takes decoded pixels; uploadChannels = channels.
    ShallowTexture(std::vector<std::uint8_t> pixels, std::int32_t width, std::int32_t height, std::int32_t channels);
    ShallowTexture(std::vector<std::uint8_t> pixels, std::int32_t width, std::int32_t height, std::int32_t channels,
                   std::int32_t uploadChannels);

    // Writes `data` as a PNG file (replacing it). Failure: the encoder's
    // error text, or "cannot open file" when the file cannot be written.
    void save(const std::string& path) const;
};

class Texture {
public:
    // Decodes the file keeping its stored count; `channels` (when not 0) is
    // the texture's count. Failure: "<decoder error text>: <path>".
    Texture(const std::string& path, int channels);
    explicit Texture(const ShallowTexture& shallow);
    Texture(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height, int dataChannels,
            int texChannels);
    // Zero-filled.
    Texture(std::int32_t width, std::int32_t height, int channels);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::uint32_t colorMode() const { return texColorMode_; }
    std::uint32_t dataColorMode() const { return dataColorMode_; }
    std::int32_t channels() const { return channels_; }
    svmath::vec2i center() const { return svmath::vec2i(width_ / 2, height_ / 2); }
    svmath::vec2i size() const { return svmath::vec2i(width_, height_); }
    std::uint32_t getRuntimeUUID() const { return uuid_; }
    std::uint32_t getTextureId() const { return id_; }

    void setFiltering(Filtering filtering);
    // Clamped to [1, the context's maximum]; nothing without the anisotropy
    // extension.
    void setAnisotropy(float value);
    void setWrapping(Wrapping wrapping);
    // Replaces every pixel; `bytes` in dataColorMode, at least
    // width * height * its bytes per pixel.
    void setData(std::span<const std::uint8_t> bytes);
    void genMipmap();
    // Replaces a rectangle. Out of bounds: "x offset is out of bounds
    // (xoffset=%s, xbound=%s)" (x + width, the texture's width), then the
    // same for y; too few bytes are refused too. A refused call uploads
    // nothing.
    void setDataRegion(std::span<const std::uint8_t> bytes, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, int channels);
    // Unit 31 for any unit above it.
    void bind(std::uint32_t unit = 0) const;
    // The pixels in texColorMode (its bytes per pixel), top row as GL's first
    // row; unmultiplied when asked and the texture is RGBA.
    std::vector<std::uint8_t> getTextureData(bool unmultiply = false) const;
    // Writes getTextureData(true) in the format the file name picks (PNG,
    // TGA, BMP). Failure: the writer's error text.
    void save(const std::string& path) const;
    // Deletes the GL texture; id 0 afterwards.
    void dispose();

private:
    void setUp(std::span<const std::uint8_t> pixels);

    std::uint32_t id_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t dataColorMode_;
    std::uint32_t texColorMode_;
    std::int32_t channels_ = 4;
    std::uint32_t uuid_ = 0;
};

// The context's GL_MAX_TEXTURE_MAX_ANISOTROPY; 1 without the extension.
float svcGetMaxAnisotropy();

// Premultiplies in place: nothing when channels is below 4 or the data is
// shorter than one pixel; otherwise each pixel's first three bytes c become
// floor(c * a / 255), a being its fourth byte.
void svTexPremultiply(std::span<std::uint8_t> data, int channels);
// Undoes it for 4-byte pixels: c = min(255, floor(c * 255 / a)); pixels of
// alpha 0 and a trailing partial pixel are left alone.
void svTexUnPremuliply(std::span<std::uint8_t> data);

// --- Loading pass ---------------------------------------------------------------
// svBeginTextureLoading; for each stored texture svAddTextureBinary and
// svGetLatestTexture; the part records resolve their slots with
// svGetTextureFromId; svEndTextureLoading. Use TextureLoadingScope so that a
// failed load ends the pass too. Each thread has a pass of its own.

// "Texture loading pass already started!" when started.
void svBeginTextureLoading();
// Makes a Texture of the image and appends it to the pass.
void svAddTextureBinary(const ShallowTexture& shallow);
// "Texture loading pass not started!" outside a pass; "Texture slot index N
// out of range (M textures)" for an index the pass does not have.
std::shared_ptr<Texture> svGetTextureFromId(std::uint32_t id);
// The last texture added; throws when the pass has none.
std::shared_ptr<Texture> svGetLatestTexture();
// "Texture loading pass not started!" when idle; forgets the pass's list.
void svEndTextureLoading();
bool svTextureLoadingStarted();
// How many textures the pass holds (0 when idle).
std::size_t svTextureLoadingCount();

// Begins a pass and ends it when it goes out of scope, unless end() ended it.
class TextureLoadingScope {
public:
    TextureLoadingScope() { svBeginTextureLoading(); }
    ~TextureLoadingScope() {
        if (active_ && svTextureLoadingStarted()) svEndTextureLoading();
    }
    void end() {
        active_ = false;
        svEndTextureLoading();
    }
    TextureLoadingScope(const TextureLoadingScope&) = delete;
    TextureLoadingScope& operator=(const TextureLoadingScope&) = delete;

private:
    bool active_ = true;
};

}  // namespace sv

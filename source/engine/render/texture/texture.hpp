#pragma once
// Engine images: Texture is one OpenGL 2D texture of 8-bit channels;
// ShallowTexture is a decoded RGBA image kept in memory until it is packed
// into an atlas. Decoded RGBA images are premultiplied by alpha (the engine
// blends with ONE, ONE_MINUS_SRC_ALPHA).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bind {
struct DecodedImage;
}

namespace ov {

using bind::DecodedImage;

// GL filter constants, set as both the minifying and the magnifying filter.
enum class Filtering : std::uint32_t {
    Nearest = 0x2600,
    Linear = 0x2601,
};

// GL wrap constants, set for both axes.
enum class Wrapping : std::uint32_t {
    Repeat = 0x2901,
    ClampToEdge = 0x812F,
    ClampToBorder = 0x812D,
    MirroredRepeat = 0x8370,
};

// GL_RED, GL_RG, GL_RGB or GL_RGBA for 1 to 4 channels; any other count
// throws "Invalid color channel count".
std::uint32_t getColorModeFor(int channels);

// A decoded RGBA image: 4 bytes per pixel, rows top first, colour
// premultiplied by alpha.
struct ShallowTexture {
    // Decodes encoded bytes; failures throw "<name>: <reader's error text>".
    ShallowTexture(std::span<const std::uint8_t> bytes, const std::string& name);
    // Decodes a file; failures throw "<path>: <reader's error text>".
    explicit ShallowTexture(const std::string& path);
    // Takes premultiplied RGBA pixels as they are; a buffer that is not
    // width * height * 4 bytes long throws.
    ShallowTexture(std::vector<std::uint8_t> rgba, std::int32_t width, std::int32_t height);

    std::vector<std::uint8_t> data;
    std::int32_t width = 0;
    std::int32_t height = 0;

private:
    explicit ShallowTexture(const DecodedImage& image);
};

// Textures are shared (std::shared_ptr); the GL texture is released with the
// last owner, which must go before the GL context does.
class Texture {
public:
    // Decodes encoded bytes to RGBA; failures throw "<name>: <error text>".
    Texture(std::span<const std::uint8_t> bytes, const std::string& name);
    // Decodes a file to RGBA; failures throw "<path>: <error text>".
    explicit Texture(const std::string& path);
    // Pixels in the format of `sourceChannels`; `uploadChannels` is the
    // stored channel count. A buffer shorter than the image throws.
    Texture(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
            int sourceChannels, int uploadChannels);
    explicit Texture(const ShallowTexture& image);
    // An empty texture whose texels all start at 0.
    Texture(std::int32_t width, std::int32_t height, int sourceChannels, int uploadChannels);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual std::int32_t width() const;
    virtual std::int32_t height() const;
    virtual void setFiltering(Filtering filtering);
    virtual void setWrapping(Wrapping wrapping);
    // Replaces the whole image; regenerates the mipmaps.
    virtual void setData(std::span<const std::uint8_t> pixels);
    // Replaces a sub-rectangle; throws when it leaves the texture or the
    // buffer is shorter than the rectangle. Without generateMipmaps the
    // mipmaps are left as they are (every engine filter samples level 0).
    virtual void setDataRegion(std::span<const std::uint8_t> pixels, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height, bool generateMipmaps = true);
    // The same for a buffer that holds exactly width x height pixels.
    void setDataRegion(const std::uint8_t* pixels, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height, bool generateMipmaps = true);
    // Binds to GL_TEXTURE0 + unit (units of 32 and more select unit 31); the
    // active unit is left there.
    virtual void bind(std::uint32_t unit = 0);

    std::uint32_t id() const { return id_; }
    std::uint32_t colorMode() const { return colorMode_; }
    int channels() const { return channels_; }

private:
    explicit Texture(const DecodedImage& image);
    void create(std::span<const std::uint8_t> pixels);
    std::size_t bytesFor(std::int32_t width, std::int32_t height) const;
    // Throws when the buffer is shorter than width x height pixels.
    void requireBytes(std::span<const std::uint8_t> pixels, std::int32_t width,
                      std::int32_t height) const;

    std::uint32_t id_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::uint32_t colorMode_ = 0;
    int channels_ = 0;
};

}  // namespace ov

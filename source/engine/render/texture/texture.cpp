/*
 * Holds RGBA images in memory and 2D textures in GL, and replaces texture contents whole or by
 * region. The constructors that decode pass through decodeRGBA, so encoded images arrive
 * premultiplied, while raw pixels are taken as given. Format and size are stored before the GL
 * name is made, and later uploads take both from the object. The filtering, wrapping and upload
 * methods bind the texture to unit 0 and leave it there, so they need a current GL context and
 * displace the caller's binding.
 */
#include "engine/render/texture/texture.hpp"

#include <algorithm>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "engine/core/log.hpp"
#include "bind/image.hpp"
#include "bind/mipmap.hpp"

namespace ov {

using bind::decodeImage;
using bind::decodeImageFile;
using bind::imageErrorText;
using bind::premultiplyAlpha;

namespace {

int componentsOf(std::uint32_t colorMode) {
    switch (colorMode) {
        case GL_RED: return 1;
        case GL_RG: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

std::string withReason(const std::string& name, const DecodedImage& image) {
    return formatLog("%s: %s", {name, imageErrorText(image.error)});
}

// Decodes to premultiplied RGBA or throws "<name>: <error text>".
DecodedImage decodeRGBA(DecodedImage image, const std::string& name) {
    if (!image.ok()) throw bind::Exception(withReason(name, image));
    premultiplyAlpha(std::span<std::uint8_t>(image.pixels.get(), image.byteCount()));
    return image;
}

std::span<const std::uint8_t> pixelsOf(const DecodedImage& image) {
    return {image.pixels.get(), image.byteCount()};
}

void checkSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        throw bind::Exception(formatLog("Invalid texture size %sx%s",
                                        {std::to_string(width), std::to_string(height)}));
}

}  // namespace

std::uint32_t getColorModeFor(int channels) {
    switch (channels) {
        case 1: return GL_RED;
        case 2: return GL_RG;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        default: throw bind::Exception("Invalid color channel count");
    }
}

// The temporary image lives until the delegated constructor, which copies its pixels, is done. No
// GL call is made, so this works without a context.
ShallowTexture::ShallowTexture(std::span<const std::uint8_t> bytes, const std::string& name)
    : ShallowTexture(decodeRGBA(decodeImage(bytes, 4), name)) {}

ShallowTexture::ShallowTexture(const std::string& path)
    : ShallowTexture(decodeRGBA(decodeImageFile(path, 4), path)) {}

ShallowTexture::ShallowTexture(const DecodedImage& image)
    : data(image.pixels.get(), image.pixels.get() + image.byteCount()),
      width(image.width),
      height(image.height) {}

ShallowTexture::ShallowTexture(std::vector<std::uint8_t> rgba, std::int32_t w, std::int32_t h)
    : data(std::move(rgba)), width(w), height(h) {
    checkSize(w, h);
    // The length must match exactly, while Texture accepts longer buffers: 2x2 pixels need 16
    // bytes, no more.
    if (data.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
        throw bind::Exception(formatLog("Pixel buffer of %s bytes does not hold a %sx%s RGBA image",
                                        {std::to_string(data.size()), std::to_string(w),
                                         std::to_string(h)}));
}

Texture::Texture(std::span<const std::uint8_t> bytes, const std::string& name)
    : Texture(decodeRGBA(decodeImage(bytes, 4), name)) {}

Texture::Texture(const std::string& path) : Texture(decodeRGBA(decodeImageFile(path, 4), path)) {}

// The decoded image is released as soon as it has been uploaded.
Texture::Texture(const DecodedImage& image)
    : Texture(pixelsOf(image), image.width, image.height, 4, 4) {}

// sourceChannels alone picks the GL format; uploadChannels can only raise the byte count that
// bytesFor demands. The checks come before the GL name is made, because no destructor runs for an
// object whose constructor throws.
Texture::Texture(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                 int sourceChannels, int uploadChannels) {
    colorMode_ = getColorModeFor(sourceChannels);
    checkSize(width, height);
    channels_ = uploadChannels;
    width_ = width;
    height_ = height;
    create(pixels);
}

Texture::Texture(const ShallowTexture& image)
    : Texture(image.data, image.width, image.height, 4, 4) {}

Texture::Texture(std::int32_t width, std::int32_t height, int sourceChannels, int uploadChannels) {
    colorMode_ = getColorModeFor(sourceChannels);
    checkSize(width, height);
    channels_ = uploadChannels;
    width_ = width;
    height_ = height;
    // Zero-filled in strips of rows, so that a large atlas does not need a
    // client-side copy of its whole size.
    glGenTextures(1, &id_);
    bind(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Every level is zero, so the smaller ones are filled from the same strip
    // (their rows are shorter) instead of being filtered.
    const int levels = (width_ > 0 && height_ > 0) ? bind::mipmapLevelCount(width_, height_) : 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    const std::size_t rowBytes = bytesFor(width_, 1);
    // Aims at strips of 4 MiB, with at least one row and at most the full height. 4096x4096 RGBA
    // has 16,384 bytes a row, so 256 rows per strip and 16 uploads for level 0.
    const std::int32_t rowsPerStrip =
        rowBytes > 0 && height_ > 0
            ? static_cast<std::int32_t>(std::clamp<std::size_t>((std::size_t(4) << 20) / rowBytes, 1,
                                                                static_cast<std::size_t>(height_)))
            : 0;
    std::vector<std::uint8_t> zeros(rowBytes * static_cast<std::size_t>(rowsPerStrip), 0);
    for (std::int32_t level = 0, w = width_, h = height_; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(colorMode_), w, h, 0, colorMode_,
                     GL_UNSIGNED_BYTE, nullptr);
        // zeros is empty when either side is 0. With a width of 0 and a positive height the loop
        // would otherwise never end, as rowsPerStrip is 0.
        if (!zeros.empty())
            for (std::int32_t y = 0; y < h; y += rowsPerStrip)
                glTexSubImage2D(GL_TEXTURE_2D, level, 0, y, w, std::min(rowsPerStrip, h - y), colorMode_,
                                GL_UNSIGNED_BYTE, zeros.data());
        // Halves round down and stop at 1: 8x2 goes to 4x1, 2x1 and 1x1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    setFiltering(Filtering::Linear);
    setWrapping(Wrapping::ClampToBorder);
}

Texture::~Texture() {
    if (id_) glDeleteTextures(1, &id_);
}

// Takes the larger of the two channel counts: source 1 with upload 4 asks for 400 bytes for 10x10
// pixels, though GL reads only 100 in GL_RED.
std::size_t Texture::bytesFor(std::int32_t width, std::int32_t height) const {
    const int perPixel = std::max(componentsOf(colorMode_), channels_);
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(std::max(perPixel, 0));
}

// GL receives a bare pointer and reads whatever the size and format imply, so the length has to be
// compared here. The sign tests come first because bytesFor casts to size_t.
void Texture::requireBytes(std::span<const std::uint8_t> pixels, std::int32_t width,
                           std::int32_t height) const {
    if (width < 0 || height < 0 || pixels.size() < bytesFor(width, height))
        throw bind::Exception(formatLog(
            "Pixel buffer of %s bytes is too short for %sx%s pixels",
            {std::to_string(pixels.size()), std::to_string(width), std::to_string(height)}));
}

void Texture::create(std::span<const std::uint8_t> pixels) {
    requireBytes(pixels, width_, height_);
    glGenTextures(1, &id_);
    setData(pixels);
    setFiltering(Filtering::Linear);
    setWrapping(Wrapping::ClampToBorder);
}

std::int32_t Texture::width() const { return width_; }
std::int32_t Texture::height() const { return height_; }

// Units above 31 share unit 31. The chosen unit stays active after the call.
void Texture::bind(std::uint32_t unit) {
    glActiveTexture(GL_TEXTURE0 + std::min<std::uint32_t>(unit, 31));
    glBindTexture(GL_TEXTURE_2D, id_);
}

void Texture::setFiltering(Filtering filtering) {
    bind(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filtering));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filtering));
}

void Texture::setWrapping(Wrapping wrapping) {
    bind(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapping));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapping));
}

void Texture::setData(std::span<const std::uint8_t> pixels) {
    requireBytes(pixels, width_, height_);
    bind(0);
    // Rows are packed without padding. At GL's default alignment of 4, a GL_RED row of 3 pixels
    // would be read as 4 bytes and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(colorMode_), width_, height_, 0, colorMode_,
                 GL_UNSIGNED_BYTE, pixels.data());
    // The chain is built on the CPU: glGenerateMipmap is slow on software GL.
    bind::uploadMipmaps(pixels, width_, height_, componentsOf(colorMode_), static_cast<GLint>(colorMode_),
                        colorMode_);
}

void Texture::setDataRegion(const std::uint8_t* pixels, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, bool generateMipmaps) {
    // The length is worked out from the size, so the caller must really hold that many bytes. A
    // negative size gives 0 here and is rejected by the overload below.
    const std::size_t length = (width >= 0 && height >= 0) ? bytesFor(width, height) : 0;
    setDataRegion(std::span<const std::uint8_t>(pixels, length), x, y, width, height, generateMipmaps);
}

void Texture::setDataRegion(std::span<const std::uint8_t> pixels, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, bool generateMipmaps) {
    bind(0);
    // Added in 64 bits, so an x near the top of the int32 range cannot wrap round to a negative
    // end and pass the test.
    const std::int64_t xEnd = std::int64_t(x) + width;
    const std::int64_t yEnd = std::int64_t(y) + height;
    if (x < 0 || xEnd > width_)
        throw bind::Exception(formatLog("x offset is out of bounds (xoffset=%s, xbound=%s)",
                                        {std::to_string(xEnd), std::to_string(width_)}));
    if (y < 0 || yEnd > height_)
        throw bind::Exception(formatLog("y offset is out of bounds (yoffset=%s, ybound=%s)",
                                        {std::to_string(yEnd), std::to_string(height_)}));
    // Also catches negative sizes that pass the bounds tests: x = 5 with width = -1 ends at 4.
    requireBytes(pixels, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, colorMode_, GL_UNSIGNED_BYTE,
                    pixels.data());
    // Without this the smaller levels keep their old contents. rebuildMipmaps gets neither pixels
    // nor a texture name, so it depends on the binding made at the top.
    if (generateMipmaps)
        bind::rebuildMipmaps(width_, height_, componentsOf(colorMode_), static_cast<GLint>(colorMode_),
                             colorMode_);
}

}  // namespace ov

#include "suvela2d/core/texture.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "bind/exception.hpp"
#include "bind/gl.hpp"
#include "bind/image.hpp"
#include "bind/mipmap.hpp"
#include "suvela2d/core/glext.hpp"
#include "suvela2d/core/nodes/uuid.hpp"

namespace sv {

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FF;  // GL_MAX_TEXTURE_MAX_ANISOTROPY
constexpr GLenum kAnisotropy = 0x84FE;     // GL_TEXTURE_MAX_ANISOTROPY

// Sizes are widened before multiplying, so with a 64-bit size_t 40000x40000 RGBA gives 6400000000
// instead of overflowing. A negative size would become a huge number, so callers rule it out
// first.
std::size_t pixelBytes(std::int64_t width, std::int64_t height, int channels) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(svFormatBytesPerPixel(channels));
}

// Bytes per pixel of a GL format of this module.
int formatBytes(std::uint32_t format) {
    switch (format) {
        case GL_RED: return 1;
        case GL_RG: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

void checkSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        throw bind::Exception("Invalid texture size " + std::to_string(width) + "x" + std::to_string(height));
}

// Extra bytes are accepted and a zero-sized image needs none. Callers may pass bytes per pixel as
// `channels`, since for 1 to 4 the two numbers are the same.
void checkLength(std::size_t have, std::int32_t width, std::int32_t height, int channels) {
    const std::size_t need = pixelBytes(width, height, channels);
    if (have < need)
        throw bind::Exception("Texture data too short: " + std::to_string(have) + " bytes for " +
                              std::to_string(width) + "x" + std::to_string(height) + " pixels of " +
                              std::to_string(svFormatBytesPerPixel(channels)) + " bytes");
}

// Decoding keeps the stored channel count; the pixels move into a vector
// and the decoder's buffer goes with `image`.
ShallowTexture fromDecoded(const bind::DecodedImage& image, int channels) {
    ShallowTexture t;
    t.data.assign(image.pixels.get(), image.pixels.get() + image.byteCount());
    t.width = image.width;
    t.height = image.height;
    t.channels = image.channels;
    // A stored 3-channel image loaded with channels = 4 keeps 3 bytes per pixel here and asks for
    // an RGBA texture.
    t.uploadChannels = channels != 0 ? channels : image.channels;
    return t;
}

bind::DecodedImage decodeFile(const std::string& path) {
    bind::DecodedImage image = bind::decodeImageFile(path, 0);
    if (!image.ok()) throw bind::Exception(std::string(bind::imageErrorText(image.error)) + ": " + path);
    return image;
}

bool anisotropySupported() {
    // Asked once, at the first call, which therefore needs a current context; the answer then
    // holds for the rest of the process.
    static const bool supported =
        svcContextOffers("GL_EXT_texture_filter_anisotropic") || svcContextOffers("GL_ARB_texture_filter_anisotropic");
    return supported;
}

// The loading pass, one per thread: a pass begun on one thread is not seen
// on another. A thread that ends in the middle of a pass hands its textures
// to a never-destroyed list, so that no texture is released by a destructor
// running after the context is gone.
struct LoadingPass {
    bool started = false;
    std::vector<std::shared_ptr<Texture>> textures;
    LoadingPass() = default;
    LoadingPass(const LoadingPass&) = delete;
    LoadingPass& operator=(const LoadingPass&) = delete;
    ~LoadingPass() {
        if (textures.empty()) return;
        static std::mutex lock;
        static auto* kept = new std::vector<std::shared_ptr<Texture>>();
        const std::lock_guard<std::mutex> hold(lock);
        for (auto& t : textures) kept->push_back(std::move(t));
    }
};
LoadingPass& pass() {
    thread_local LoadingPass p;
    return p;
}
std::vector<std::shared_ptr<Texture>>& textureBindings() { return pass().textures; }

}  // namespace

std::uint32_t svChannelFormat(int channels) {
    switch (channels) {
        case 1: return GL_RED;
        case 2: return GL_RG;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

int svFormatBytesPerPixel(int channels) { return formatBytes(svChannelFormat(channels)); }

// --- ShallowTexture ---------------------------------------------------------------

ShallowTexture::ShallowTexture(const std::string& path, int channels)
    : ShallowTexture(fromDecoded(decodeFile(path), channels)) {}

ShallowTexture::ShallowTexture(std::span<const std::uint8_t> encoded, int channels) {
    const bind::DecodedImage image = bind::decodeImage(encoded, 0);
    if (!image.ok()) throw bind::Exception(bind::imageErrorText(image.error));
    *this = fromDecoded(image, channels);
}

ShallowTexture::ShallowTexture(std::vector<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                               std::int32_t channels)
    : ShallowTexture(std::move(pixels), width, height, channels, channels) {}

ShallowTexture::ShallowTexture(std::vector<std::uint8_t> pixels, std::int32_t width, std::int32_t height,
                               std::int32_t channels, std::int32_t uploadChannels)
    : data(std::move(pixels)), width(width), height(height), channels(channels), uploadChannels(uploadChannels) {}

void ShallowTexture::save(const std::string& path) const {
    const bool valid = width > 0 && height > 0 && channels >= 1 && channels <= 4 &&
                       data.size() >= pixelBytes(width, height, channels);
    // Encoding comes before the file is opened, so an image that is refused does not truncate an
    // existing file. An empty result stands for both invalid fields and a failed encode.
    const std::vector<std::uint8_t> png =
        valid ? bind::encodePNG(data, width, height, channels) : std::vector<std::uint8_t>();
    if (png.empty()) throw bind::Exception(bind::imageErrorText(bind::ImageError::BadArgument));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A stream that failed to open stays failed through the write, so this one check catches that
    // too.
    if (!out) throw bind::Exception(bind::imageErrorText(bind::ImageError::CannotOpenFile));
}

// --- Texture ------------------------------------------------------------------------

Texture::Texture(const std::string& path, int channels) {
    // The decoder's buffer is uploaded directly, without a copy into a vector, so `image` has to
    // live until setUp returns.
    const bind::DecodedImage image = decodeFile(path);
    width_ = image.width;
    height_ = image.height;
    channels_ = channels != 0 ? channels : image.channels;
    // The incoming format follows the stored count even when `channels` asks for another; GL
    // converts between the two during the upload.
    dataColorMode_ = svChannelFormat(image.channels);
    texColorMode_ = svChannelFormat(channels_);
    setUp(std::span<const std::uint8_t>(image.pixels.get(), image.byteCount()));
}

Texture::Texture(const ShallowTexture& shallow)
    : width_(shallow.width),
      height_(shallow.height),
      dataColorMode_(svChannelFormat(shallow.channels)),
      texColorMode_(svChannelFormat(shallow.uploadChannels)),
      channels_(shallow.uploadChannels) {
    setUp(shallow.data);
}

Texture::Texture(std::span<const std::uint8_t> pixels, std::int32_t width, std::int32_t height, int dataChannels,
                 int texChannels)
    : width_(width),
      height_(height),
      dataColorMode_(svChannelFormat(dataChannels)),
      texColorMode_(svChannelFormat(texChannels)),
      channels_(texChannels) {
    setUp(pixels);
}

Texture::Texture(std::int32_t width, std::int32_t height, int channels)
    : width_(width), height_(height), dataColorMode_(svChannelFormat(channels)),
      texColorMode_(svChannelFormat(channels)), channels_(channels) {
    // setUp checks the size too, but the zero-filled vector is sized before that call, and a
    // negative side would ask for an enormous allocation.
    checkSize(width, height);
    setUp(std::vector<std::uint8_t>(pixelBytes(width, height, channels), 0));
}

// Everything is checked before the GL texture exists, so a refused
// constructor leaves none behind.
void Texture::setUp(std::span<const std::uint8_t> pixels) {
    // The size check must come first, because the length check multiplies the sides as unsigned
    // numbers.
    checkSize(width_, height_);
    checkLength(pixels.size(), width_, height_, formatBytes(dataColorMode_));
    glGenTextures(1, &id_);
    setData(pixels);
    setFiltering(Filtering::Linear);
    setWrapping(Wrapping::ClampToBorder);
    // Half the maximum: 16 gives 8. Where the maximum is 1, the 0.5 is raised to 1 by the clamp or
    // dropped when the extension is absent.
    setAnisotropy(svcGetMaxAnisotropy() / 2.0f);
    uuid_ = svCreateUUID();
}

Texture::~Texture() { dispose(); }

void Texture::bind(std::uint32_t unit) const {
    // glBindTexture acts on the active unit, so the unit is selected first.
    glActiveTexture(GL_TEXTURE0 + std::min<std::uint32_t>(unit, 31));
    glBindTexture(GL_TEXTURE_2D, id_);
}

void Texture::setData(std::span<const std::uint8_t> bytes) {
    checkLength(bytes.size(), width_, height_, formatBytes(dataColorMode_));
    bind(0);
    // Rows have no padding, while GL's default alignment is 4: a row of 5 RGB pixels is 15 bytes,
    // and GL would step 16, skewing the image and reading past the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(texColorMode_), width_, height_, 0, dataColorMode_,
                 GL_UNSIGNED_BYTE, bytes.data());
    // Linear filtering samples the smaller levels, so they are replaced together with level 0;
    // otherwise they would be missing or still show the previous image.
    bind::uploadMipmaps(bytes, width_, height_, formatBytes(dataColorMode_), static_cast<GLint>(texColorMode_),
                        dataColorMode_);
}

// The chain is built on the CPU: glGenerateMipmap is slow on software GL.
void Texture::genMipmap() {
    bind(0);
    // No pixels are passed, only the size and the texture's own format, so this texture has to be
    // the bound one.
    bind::rebuildMipmaps(width_, height_, formatBytes(texColorMode_), static_cast<GLint>(texColorMode_),
                         texColorMode_);
}

void Texture::setFiltering(Filtering filtering) {
    bind(0);
    const bool linear = filtering == Filtering::Linear;
    // Linear blends within and between mipmap levels, while Point reads level 0 alone.
    // Magnification has no mipmap modes, hence the plain GL_LINEAR below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
}

void Texture::setWrapping(Wrapping wrapping) {
    bind(0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapping));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapping));
    // Transparent black, so with ClampToBorder samples outside the image add nothing in
    // premultiplied blending. The other wrap modes ignore it.
    const float border[4] = {0, 0, 0, 0};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
}

void Texture::setAnisotropy(float value) {
    bind(0);
    if (!anisotropySupported()) return;
    const float maximum = svcGetMaxAnisotropy();
    // std::clamp requires its low bound not to exceed its high one, which the inner max ensures.
    // With a maximum of 16, 40 becomes 16 and 0.5 becomes 1.
    glTexParameterf(GL_TEXTURE_2D, kAnisotropy, std::clamp(value, 1.0f, std::max(maximum, 1.0f)));
}

void Texture::setDataRegion(std::span<const std::uint8_t> bytes, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, int channels) {
    bind(0);
    // Added in 64 bits, since x + width can overflow 32 bits and slip past the bounds test.
    const std::int64_t xBound = static_cast<std::int64_t>(x) + width;
    const std::int64_t yBound = static_cast<std::int64_t>(y) + height;
    // A sum equal to the width still fits: x = 96 with width 32 fills a 128-pixel texture to its
    // edge. A negative x is also reported by its sum, so x = -4 with width 10 prints xoffset=6.
    if (x < 0 || width < 0 || xBound > width_)
        throw bind::Exception("x offset is out of bounds (xoffset=" + std::to_string(xBound) +
                              ", xbound=" + std::to_string(width_) + ")");
    if (y < 0 || height < 0 || yBound > height_)
        throw bind::Exception("y offset is out of bounds (yoffset=" + std::to_string(yBound) +
                              ", ybound=" + std::to_string(height_) + ")");
    checkLength(bytes.size(), width, height, channels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, svChannelFormat(channels), GL_UNSIGNED_BYTE,
                    bytes.data());
    // The whole chain is rebuilt on every call, so many small updates cost far more than one large
    // one.
    genMipmap();
}

std::vector<std::uint8_t> Texture::getTextureData(bool unmultiply) const {
    std::vector<std::uint8_t> data(pixelBytes(width_, height_, formatBytes(texColorMode_)));
    // A texture with a zero side gives an empty vector; a disposed one gives zeros at its full
    // size.
    if (data.empty() || id_ == 0) return data;
    bind(0);
    // With the default alignment of 4, GL would pad each row and could write beyond the buffer,
    // which is sized for unpadded rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, texColorMode_, GL_UNSIGNED_BYTE, data.data());
    // The function walks 4-byte pixels, so other formats must not reach it.
    if (unmultiply && texColorMode_ == GL_RGBA) svTexUnPremuliply(data);
    return data;
}

void Texture::save(const std::string& path) const {
    const std::vector<std::uint8_t> data = getTextureData(true);
    // The test for empty data comes first, so the writer is not called without pixels. Any failure
    // of the writer is reported as CannotOpenFile.
    if (data.empty() || !bind::writeImageFile(path, data, width_, height_, formatBytes(texColorMode_)))
        throw bind::Exception(bind::imageErrorText(data.empty() ? bind::ImageError::BadArgument
                                                                : bind::ImageError::CannotOpenFile));
}

// The id is cleared so that a repeated call, such as the destructor's after an explicit dispose,
// deletes nothing.
void Texture::dispose() {
    if (id_ != 0) glDeleteTextures(1, &id_);
    id_ = 0;
}

float svcGetMaxAnisotropy() {
    if (!anisotropySupported()) return 1.0f;
    // Stays 1 if the query writes nothing.
    float maximum = 1.0f;
    glGetFloatv(kMaxAnisotropy, &maximum);
    return maximum;
}

// --- Premultiplication ------------------------------------------------------------

void svTexPremultiply(std::span<std::uint8_t> data, int channels) {
    if (channels < 4 || data.size() < static_cast<std::size_t>(channels)) return;
    const std::size_t step = static_cast<std::size_t>(channels);
    const std::size_t pixels = data.size() / step;
    for (std::size_t k = 0; k < pixels; ++k) {
        std::uint8_t* p = data.data() + k * step;
        const unsigned a = p[3];
        // Rounds down: colour 200 at alpha 128 is 25600 / 255, stored as 100. The alpha byte
        // itself is unchanged.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] * a / 255u);
    }
}

void svTexUnPremuliply(std::span<std::uint8_t> data) {
    const std::size_t pixels = data.size() / 4;
    for (std::size_t k = 0; k < pixels; ++k) {
        std::uint8_t* p = data.data() + k * 4;
        const unsigned a = p[3];
        // Avoids dividing by zero; the original colour cannot be recovered from alpha 0.
        if (a == 0) continue;
        // Rounding down twice loses a little: 100 at alpha 128 returns as 199, not 200. A colour
        // above its alpha, such as 200 at alpha 100, would give 510, so it is capped at 255.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, p[c] * 255u / a));
    }
}

// --- Loading pass ---------------------------------------------------------------------

void svBeginTextureLoading() {
    if (pass().started) throw bind::Exception("Texture loading pass already started!");
    pass().started = true;
}

void svAddTextureBinary(const ShallowTexture& shallow) {
    // The GL texture is made right here, and its position in the list is the id that
    // svGetTextureFromId takes, so the order of adding matters.
    textureBindings().push_back(std::make_shared<Texture>(shallow));
}

std::shared_ptr<Texture> svGetTextureFromId(std::uint32_t id) {
    if (!pass().started) throw bind::Exception("Texture loading pass not started!");
    const auto& list = textureBindings();
    if (id >= list.size())
        throw bind::Exception("Texture slot index " + std::to_string(id) + " out of range (" +
                              std::to_string(list.size()) + " textures)");
    return list[id];
}

std::shared_ptr<Texture> svGetLatestTexture() {
    const auto& list = textureBindings();
    if (list.empty()) throw bind::Exception("No texture has been added to the loading pass");
    return list.back();
}

void svEndTextureLoading() {
    if (!pass().started) throw bind::Exception("Texture loading pass not started!");
    pass().started = false;
    textureBindings().clear();
}

bool svTextureLoadingStarted() { return pass().started; }

std::size_t svTextureLoadingCount() { return pass().started ? textureBindings().size() : 0; }

}  // namespace sv

/*
 * Turns encoded images into raw pixels and back with stb, whose reader and writer are compiled
 * into this translation unit. Decoding goes from file to memory to pixels: the path variant
 * gathers the bytes and hands them to the memory variant, which maps stb's failure string to an
 * error code carried in the result. Encoding checks that the buffer covers the stated size, then
 * collects the writer's output in a byte vector; an empty vector or false means failure.
 */
#include "engine/render/texture/image.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Stops the build when the limit given to stb and the one callers see drift apart; change both
// together.
static_assert(STBI_MAX_DIMENSIONS == ov::maxImageDimension);

namespace ov {

const char* imageErrorText(ImageError error) {
    switch (error) {
        case ImageError::None: return "no error";
        case ImageError::CannotOpenFile: return "cannot open file";
        case ImageError::OutOfMemory: return "out of memory";
        case ImageError::StreamError: return "stream error";
        case ImageError::BadData: return "bad data";
        case ImageError::UnknownFormat: return "unknown format";
        case ImageError::Unsupported: return "unsupported";
        case ImageError::InvalidDimensions: return "invalid dimensions";
        case ImageError::BadArgument: return "bad argument";
        case ImageError::ImageTooLarge: return "image too large";
        case ImageError::NoData: return "no data";
        case ImageError::NotEnoughData: return "not enough data";
        case ImageError::ZlibInitFailed: return "zlib init failed";
        case ImageError::ZlibStreamError: return "zlib stream error";
    }
    return "bad data";
}

namespace {

void freeStbImage(std::uint8_t* p) { stbi_image_free(p); }

// stb's failure reasons, sorted into the reader's error codes.
ImageError classify(const char* reason) {
    if (!reason) return ImageError::BadData;
    const std::string_view r(reason);
    struct Rule {
        std::string_view reason;
        ImageError error;
    };
    // Matched by whole-string equality, so each entry must repeat stb's short reason exactly; a
    // reason without an entry falls through to BadData.
    static constexpr Rule rules[] = {
        {"outofmem", ImageError::OutOfMemory},
        {"unknown image type", ImageError::UnknownFormat},
        {"too large", ImageError::ImageTooLarge},
        {"0 width", ImageError::InvalidDimensions},
        {"0-pixel image", ImageError::InvalidDimensions},
        {"invalid width", ImageError::InvalidDimensions},
        {"no header height", ImageError::InvalidDimensions},
        {"bad DNL height", ImageError::InvalidDimensions},
        {"bad zlib header", ImageError::ZlibStreamError},
        {"bad huffman code", ImageError::ZlibStreamError},
        {"bad codelengths", ImageError::ZlibStreamError},
        {"bad code lengths", ImageError::ZlibStreamError},
        {"bad dist", ImageError::ZlibStreamError},
        {"output buffer limit", ImageError::ZlibStreamError},
        {"read past buffer", ImageError::ZlibStreamError},
        {"zlib corrupt", ImageError::ZlibStreamError},
        {"no preset dict", ImageError::ZlibStreamError},
        {"outofdata", ImageError::NotEnoughData},
        {"not enough pixels", ImageError::NotEnoughData},
        {"1/2/4/8/16-bit only", ImageError::Unsupported},
        {"only 8-bit", ImageError::Unsupported},
        {"max value > 65535", ImageError::Unsupported},
        {"can't merge dc and ac", ImageError::Unsupported},
    };
    for (const Rule& rule : rules)
        if (r == rule.reason) return rule.error;
    return ImageError::BadData;
}

DecodedImage failed(ImageError error) {
    DecodedImage image;
    image.error = error;
    return image;
}

}  // namespace

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, int channels) {
    if (channels < 1 || channels > 4) return failed(ImageError::BadArgument);
    if (bytes.empty()) return failed(ImageError::NoData);
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(0x7FFFFFFF)) return failed(ImageError::ImageTooLarge);
    const int length = static_cast<int>(bytes.size());

    // The reader refuses dimensions above the limit while it parses the
    // header, before it allocates any pixel memory.
    int w = 0, h = 0, n = 0;
    // The last argument makes stb convert to the requested channel count, while n receives the
    // count in the file. A grey PNG read with channels 4 gives four bytes per pixel and n = 1,
    // which is why the result records channels and not n.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), length, &w, &h, &n, channels);
    if (!data) return failed(classify(stbi_failure_reason()));

    DecodedImage image;
    image.width = w;
    image.height = h;
    image.channels = channels;
    image.pixels = std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)>(data, freeStbImage);
    return image;
}

DecodedImage decodeImageFile(const std::string& path, int channels) {
    // Checked before the file is opened, so a bad channel count is reported as BadArgument even
    // when the path does not exist.
    if (channels < 1 || channels > 4) return failed(ImageError::BadArgument);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return failed(ImageError::CannotOpenFile);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    bool readError = false;
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // fread returns a short count only at the end of the file or on an error, and ferror tells
        // the two apart. A file of 70,000 bytes gives one full chunk of 65,536 and a short one of
        // 4,464; one of exactly 65,536 needs a second read that returns 0.
        if (got < sizeof chunk) {
            readError = std::ferror(f) != 0;
            break;
        }
        if (bytes.size() > static_cast<std::size_t>(0x7FFFFFFF)) {
            std::fclose(f);
            return failed(ImageError::ImageTooLarge);
        }
    }
    std::fclose(f);
    if (readError) return failed(ImageError::StreamError);
    return decodeImage(bytes, channels);
}

// Scales each colour by its alpha in place, rounding to the nearest: colour 200 at alpha 128 gives
// (25600 + 127) / 255 = 100. Running it twice on the same pixels darkens them twice. One to three
// bytes left over at the end stay untouched.
void premultiplyAlpha(std::span<std::uint8_t> rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127u) / 255u);
    }
}

namespace {

// The callback for stb's writers, which may deliver one image in many pieces; it therefore
// appends, and context must point to the vector being filled.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// Multiplies in size_t, since the product of the three can exceed an int. A buffer longer than
// needed passes; 2x2 pixels in 4 channels need at least 16 bytes.
bool validPixels(std::span<const std::uint8_t> pixels, int width, int height, int channels) {
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) return false;
    return pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                static_cast<std::size_t>(channels);
}

}  // namespace

std::vector<std::uint8_t> encodePNG(std::span<const std::uint8_t> pixels, int width, int height,
                                    int channels) {
    std::vector<std::uint8_t> out;
    if (!validPixels(pixels, width, height, channels)) return out;
    if (!stbi_write_png_to_func(appendBytes, &out, width, height, channels, pixels.data(),
                                width * channels))
        out.clear();
    return out;
}

std::vector<std::uint8_t> encodeTGA(std::span<const std::uint8_t> pixels, int width, int height,
                                    int channels) {
    std::vector<std::uint8_t> out;
    if (!validPixels(pixels, width, height, channels)) return out;
    if (!stbi_write_tga_to_func(appendBytes, &out, width, height, channels, pixels.data()))
        out.clear();
    return out;
}

bool writeImageFile(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                    int height, int channels) {
    if (!validPixels(pixels, width, height, channels)) return false;
    std::string ext;
    // The format follows from the text after the last dot, in lower case: "shot.PNG" selects PNG.
    // Without a dot, or with an extension not tested below, ok stays 0 and no file is touched.
    if (auto dot = path.find_last_of('.'); dot != std::string::npos) ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::vector<std::uint8_t> out;
    int ok = 0;
    if (ext == "png")
        ok = stbi_write_png_to_func(appendBytes, &out, width, height, channels, pixels.data(),
                                    width * channels);
    else if (ext == "tga")
        ok = stbi_write_tga_to_func(appendBytes, &out, width, height, channels, pixels.data());
    else if (ext == "bmp")
        ok = stbi_write_bmp_to_func(appendBytes, &out, width, height, channels, pixels.data());
    else if (ext == "jpg" || ext == "jpeg")
        ok = stbi_write_jpg_to_func(appendBytes, &out, width, height, channels, pixels.data(), 90);
    // Encoding is finished before the file is opened, because "wb" truncates: a failed encode
    // leaves an existing file as it was.
    if (!ok) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also flushes, so a full disk may show up only here.
    written = (std::fclose(f) == 0) && written;
    return written;
}

}  // namespace ov

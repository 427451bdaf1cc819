/*
 * Decoding picks a decoder from the leading bytes of the data, and a file is first read whole into
 * memory to take the same path. Decoders build their result with decoded or failed, and pixel
 * memory comes from malloc throughout, so one free-based deleter fits the buffers made here and
 * those stb returns. Encoding runs the other way: the arguments are checked, stb hands out the
 * encoded bytes piece by piece, and appendBytes gathers them in a vector that is returned or
 * written to disk.
 */
#include "bind/image.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bind/image/decoders.hpp"

#include <zlib.h>

namespace {

// The PNG writer's deflate: zlib's, which packs tighter than stb's own.
unsigned char* zlibCompress(unsigned char* data, int length, int* outLength, int quality) {
    // compressBound gives the worst-case size, so even incompressible data fits; compress2 then
    // lowers size to the bytes really used.
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));  // released by stb with free
    if (!out) return nullptr;
    const int level = quality < 1 ? 1 : quality > 9 ? 9 : quality;
    if (compress2(out, &size, data, static_cast<uLong>(length), level) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

}  // namespace

// These macros must stand before the include: the writer's code is generated there and calls
// whatever STBIW_ZLIB_COMPRESS names at that point.
#define STBIW_ZLIB_COMPRESS zlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include "bind/image/stb_headers.hpp"

namespace bind {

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
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "bad data";
}

namespace image {

void freePixels(std::uint8_t* pixels) { std::free(pixels); }

std::uint8_t* allocatePixels(std::size_t bytes) {
    // malloc(0) may return null, which callers would take for out of memory, so an empty request
    // asks for one byte.
    return static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes));
}

DecodedImage failed(ImageError error) {
    DecodedImage image;
    image.error = error;
    return image;
}

DecodedImage decoded(std::uint8_t* pixels, int width, int height, int channels) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The whole unique_ptr is replaced, not reset: the default member holds a null deleter, which
    // reset would keep and later call.
    image.pixels = std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)>(pixels, freePixels);
    return image;
}

namespace {

// The weighted luminance the reader has always used for grey from colour.
inline std::uint8_t luminance(const std::uint8_t* rgb) {
    // The sum is at most 255 * 256, so the shift always yields a byte. It rounds down: pure red
    // gives 255 * 77 >> 8 = 76.
    return static_cast<std::uint8_t>((rgb[0] * 77u + rgb[1] * 150u + rgb[2] * 29u) >> 8);
}

}  // namespace

// The source is only read and stays the caller's to free, also when null is returned. It must hold
// count * from bytes.
std::uint8_t* convertChannels(const std::uint8_t* source, int from, int to, std::size_t count) {
    std::uint8_t* out = allocatePixels(count * static_cast<std::size_t>(to));
    if (!out) return nullptr;
    const bool greySource = from <= 2;
    const bool sourceAlpha = from == 2 || from == 4;
    const std::uint8_t* s = source;
    std::uint8_t* d = out;
    for (std::size_t i = 0; i < count; ++i, s += from, d += to) {
        // Alpha is the last channel of a 2- or 4-channel pixel. When the target has none it is
        // dropped without changing the colour.
        const std::uint8_t alpha = sourceAlpha ? s[from - 1] : 255;
        if (to <= 2) {
            d[0] = greySource ? s[0] : luminance(s);
            if (to == 2) d[1] = alpha;
        } else {
            if (greySource) {
                d[0] = d[1] = d[2] = s[0];
            } else {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            if (to == 4) d[3] = alpha;
        }
    }
    return out;
}

}  // namespace image

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, int channels) {
    using namespace image;
    if (channels < 0 || channels > 4) return failed(ImageError::BadArgument);
    if (bytes.empty()) return failed(ImageError::NoData);
    // The stb decoder takes its length as an int, so larger inputs must stop here, before that
    // cast.
    if (bytes.size() > static_cast<std::size_t>(0x7FFFFFFF)) return failed(ImageError::ImageTooLarge);

    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Four matching bytes settle that this is a PNG; the other four only choose the error. A file
    // cut to 6 bytes is NotEnoughData, while one with altered line-ending bytes is BadData.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), pngSignature, 4) == 0) {
        if (bytes.size() < sizeof pngSignature) return failed(ImageError::NotEnoughData);
        if (std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) == 0)
            return decodePNG(bytes, channels);
        return failed(ImageError::BadData);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return decodeJPEG(bytes, channels);
    // TGA has no leading signature to test, so this decoder comes last and judges the header's
    // fields itself.
    return decodeTGAOrBMP(bytes, channels);
}

DecodedImage decodeImageFile(const std::string& path, int channels) {
    using image::failed;
    if (channels < 0 || channels > 4) return failed(ImageError::BadArgument);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return failed(ImageError::CannotOpenFile);
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    bool readError = false;
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, f);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read means end of file or an error, and ferror must tell which before the file
        // is closed. A file of exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof chunk) {
            readError = std::ferror(f) != 0;
            break;
        }
        // Checked after each full chunk so that an oversized file stops growing the vector. A
        // last, short chunk bypasses this test, but decodeImage repeats it.
        if (bytes.size() > static_cast<std::size_t>(0x7FFFFFFF)) {
            std::fclose(f);
            return failed(ImageError::ImageTooLarge);
        }
    }
    std::fclose(f);
    if (readError) return failed(ImageError::StreamError);
    return decodeImage(bytes, channels);
}

void premultiplyAlpha(std::span<std::uint8_t> rgba) {
    // Adding 3 to i, not subtracting it from the size, keeps an empty span from wrapping around;
    // an incomplete last pixel is left alone.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 255) continue;
        // Adding 127 before dividing rounds to nearest: 3 at alpha 128 is 384 / 255, about 1.5,
        // and becomes 511 / 255 = 2. A second call would darken the pixels again.
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127u) / 255u);
    }
}

namespace {

// stb may call this several times for one image, so the bytes are appended, never assigned.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// The product is taken in size_t, as three ints could overflow. A longer buffer is accepted and
// its surplus ignored.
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
    // Rows are tightly packed, hence the stride of width * channels. On failure the partial output
    // is cleared, so that empty remains the one sign of failure.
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
    // Without a dot the extension stays empty and matches no format. A dot in a directory name is
    // harmless: "a.png/b" yields "png/b", also unknown.
    if (auto dot = path.find_last_of('.'); dot != std::string::npos) ext = path.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // unsigned char parameter.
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
    // Encoding is complete before the file is opened, since "wb" truncates: an unknown extension
    // or failed encode leaves an existing file as it was.
    if (!ok) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that it runs even after a short write; it also flushes buffered
    // bytes, so its failure counts as a failed write.
    written = (std::fclose(f) == 0) && written;
    return written;
}

}  // namespace bind

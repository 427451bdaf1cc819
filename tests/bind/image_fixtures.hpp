#pragma once
// Small images built byte by byte: well-formed PNG, JPEG, TGA and BMP files
// and the hostile ones that used to reach memory faults or decode missing
// pixel data as zeros.

#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ovtest::image {

using Bytes = std::vector<std::uint8_t>;

inline void put32be(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put16le(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32le(Bytes& out, std::uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

// ---- PNG ----------------------------------------------------------------

inline const Bytes pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One chunk; `length` overrides the stored length (the CRC stays that of
// the real data).
inline void chunk(Bytes& out, const char* type, const Bytes& data, long long length = -1) {
    put32be(out, length < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(length));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32be(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

inline Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colorType) {
    Bytes d;
    put32be(d, w);
    put32be(d, h);
    d.push_back(static_cast<std::uint8_t>(depth));
    d.push_back(static_cast<std::uint8_t>(colorType));
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    return d;
}

inline Bytes deflate(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// 8-bit rows, filter 0, of `bytesPerPixel` bytes per pixel.
inline Bytes filteredRows(const Bytes& pixels, std::uint32_t w, std::uint32_t h, int bytesPerPixel) {
    Bytes raw;
    const std::size_t stride = std::size_t{w} * static_cast<std::size_t>(bytesPerPixel);
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(y * stride),
                   pixels.begin() + static_cast<long>((y + 1) * stride));
    }
    return raw;
}

// A complete 8-bit PNG; `extra` chunks go between IHDR and IDAT.
inline Bytes png(std::uint32_t w, std::uint32_t h, int colorType, int bytesPerPixel, const Bytes& pixels,
                 const Bytes& extra = {}) {
    Bytes out = pngSignature;
    chunk(out, "IHDR", ihdr(w, h, 8, colorType));
    out.insert(out.end(), extra.begin(), extra.end());
    chunk(out, "IDAT", deflate(filteredRows(pixels, w, h, bytesPerPixel)));
    chunk(out, "IEND", {});
    return out;
}

// ---- JPEG ---------------------------------------------------------------

// Encodes `pixels` (`components` of 1, 3 or 4 per pixel; the 4th is
// ignored unless `space` says CMYK) with libjpeg, 4:2:0 for colour.
inline Bytes jpeg(const Bytes& pixels, int w, int h, int components, bool progressive = false,
                  int quality = 95, J_COLOR_SPACE space = JCS_UNKNOWN) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space != JCS_UNKNOWN ? space
                       : components == 1 ? JCS_GRAYSCALE
                       : components == 4 ? JCS_EXT_RGBA
                                         : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(components);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The offset of the first baseline or progressive frame header's height.
inline std::size_t jpegHeightOffset(const Bytes& j) {
    for (std::size_t i = 2; i + 9 < j.size(); ++i)
        if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) return i + 5;
    return 0;
}

// A smooth picture of `components` channels (sharp edges only where a
// value wraps, in pictures higher than 400 rows).
inline Bytes gradient(int w, int h, int components) {
    Bytes p;
    p.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(components));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                p.push_back(static_cast<std::uint8_t>((x * 120 / (w > 1 ? w - 1 : 1) + c * 40 + y / 4) & 0xFF));
    return p;
}

// ---- TGA and BMP --------------------------------------------------------

// An 18-byte TGA header; type 2 is true colour, 10 its run-length form.
inline Bytes tgaHeader(int type, std::uint32_t w, std::uint32_t h, int bpp) {
    Bytes out = {0, 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16le(out, w);
    put16le(out, h);
    out.push_back(static_cast<std::uint8_t>(bpp));
    out.push_back(0x20);  // rows top first
    return out;
}

// A BMP with a 40-byte header, 24 bits a pixel, rows bottom first, pixel
// data of `dataBytes` bytes (the header promises padded rows).
inline Bytes bmp24(std::int32_t w, std::int32_t h, const Bytes& data) {
    Bytes out = {'B', 'M'};
    put32le(out, static_cast<std::uint32_t>(54 + data.size()));
    put32le(out, 0);
    put32le(out, 54);
    put32le(out, 40);
    put32le(out, static_cast<std::uint32_t>(w));
    put32le(out, static_cast<std::uint32_t>(h));
    put16le(out, 1);
    put16le(out, 24);
    for (int i = 0; i < 6; ++i) put32le(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ---- Hostile files ------------------------------------------------------

struct Hostile {
    std::string name;
    Bytes bytes;
    const char* error;  // the expected error text
};

inline std::vector<Hostile> hostileImages() {
    std::vector<Hostile> cases;
    const Bytes grey4 = {10, 20, 30, 40};

    // A Huffman table with 257 codes (an index of 257 into 257 entries).
    {
        Bytes j = {0xFF, 0xD8, 0xFF, 0xC4};
        const std::uint32_t length = 2 + 1 + 16 + 257;
        j.push_back(static_cast<std::uint8_t>(length >> 8));
        j.push_back(static_cast<std::uint8_t>(length));
        j.push_back(0x00);
        for (int i = 0; i < 15; ++i) j.push_back(i == 7 ? 255 : (i == 8 ? 2 : 0));
        j.push_back(0);
        for (int i = 0; i < 257; ++i) j.push_back(static_cast<std::uint8_t>(i));
        j.push_back(0xFF);
        j.push_back(0xD9);
        cases.push_back({"jpeg huffman table of 257 codes", j, "bad data"});
    }
    // An empty image data chunk before the real one, and one as the only one.
    {
        Bytes p = pngSignature;
        chunk(p, "IHDR", ihdr(2, 2, 8, 0));
        chunk(p, "IDAT", {});
        chunk(p, "IEND", {});
        cases.push_back({"png with only an empty data chunk", p, "not enough data"});
    }
    // A data chunk claiming 2 GB, with a few bytes behind it.
    {
        Bytes p = pngSignature;
        chunk(p, "IHDR", ihdr(2, 2, 8, 0));
        chunk(p, "IDAT", deflate(filteredRows(grey4, 2, 2, 1)), 0x7FFFFFF0);
        chunk(p, "IEND", {});
        cases.push_back({"png data chunk of 2 GB", p, "not enough data"});
    }
    {
        Bytes p = pngSignature;
        chunk(p, "IHDR", ihdr(0, 2, 8, 0));
        chunk(p, "IDAT", deflate({0, 0}));
        chunk(p, "IEND", {});
        cases.push_back({"png of width 0", p, "invalid dimensions"});
    }
    {
        Bytes p = png(2, 2, 0, 1, grey4);
        p[8 + 8 + 13] ^= 0x55;  // the header chunk's checksum
        cases.push_back({"png with a damaged header checksum", p, "bad data"});
    }
    {
        // Block type 3 does not exist (the chunk's checksum is right).
        Bytes p = pngSignature;
        chunk(p, "IHDR", ihdr(2, 2, 8, 0));
        chunk(p, "IDAT", {0x78, 0x9C, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00});
        chunk(p, "IEND", {});
        cases.push_back({"png with an invalid deflate block", p, "zlib stream error"});
    }
    cases.push_back({"tga header of 8192 x 8192 without pixels", tgaHeader(2, 8192, 8192, 32), "not enough data"});
    cases.push_back({"tga of width 0", tgaHeader(2, 0, 5, 24), "invalid dimensions"});
    cases.push_back({"tga of 9000 x 1", tgaHeader(2, 9000, 1, 24), "image too large"});
    {
        // Run-length packets covering 3 of 4 pixels.
        Bytes t = tgaHeader(10, 2, 2, 24);
        for (std::uint8_t b : {0x82, 1, 2, 3}) t.push_back(b);
        cases.push_back({"tga runs ending early", t, "not enough data"});
    }
    cases.push_back({"bmp header of 8192 x 8192 without pixels", bmp24(8192, 8192, {}), "not enough data"});
    cases.push_back({"bmp of height 0", bmp24(4, 0, {}), "invalid dimensions"});
    cases.push_back({"bmp of height -2147483648", bmp24(4, INT32_MIN, {}), "image too large"});
    cases.push_back({"bmp missing its last row", bmp24(2, 2, Bytes(8, 7)), "not enough data"});
    {
        Bytes j = jpeg(gradient(16, 16, 3), 16, 16, 3);
        const std::size_t at = jpegHeightOffset(j);
        j[at] = 0;
        j[at + 1] = 0;
        cases.push_back({"jpeg of height 0", j, "invalid dimensions"});
        j[at] = 0x23;  // 9000
        j[at + 1] = 0x28;
        cases.push_back({"jpeg of height 9000", j, "image too large"});
    }
    {
        Bytes j = jpeg(gradient(64, 64, 3), 64, 64, 3);
        j.resize(j.size() / 2);
        cases.push_back({"jpeg cut in half", j, "not enough data"});
    }
    {
        // Sampling factors Y 3x1, Cb 1x1, Cr 2x1: no whole ratio from Cr to
        // the frame (3 / 2), which the decoder cannot scale up. Grey output
        // alone never decodes Cr.
        Bytes j = jpeg(gradient(48, 32, 3), 48, 32, 3);
        const std::size_t components = jpegHeightOffset(j) + 5;
        j[components + 1] = 0x31;
        j[components + 4] = 0x11;
        j[components + 7] = 0x21;
        cases.push_back({"jpeg whose chroma cannot be scaled up", j, "unsupported"});
    }
    cases.push_back({"random bytes", Bytes(40, 0x5A), "unknown format"});
    return cases;
}

}  // namespace ovtest::image

// TGA and BMP through stb_image. stb reads zeros past the end of its input,
// so a header alone would decode as a whole black image (8192 x 8192 from 18
// bytes); the header is therefore read here first, and the file must hold
// every byte of pixel data that the header promises before stb sees it.

#include <cstring>
#include <string_view>

#include "bind/image/decoders.hpp"

#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include "bind/image/stb_headers.hpp"

static_assert(STBI_MAX_DIMENSIONS == bind::maxImageDimension);

namespace bind::image {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t le16(Bytes b, std::size_t at) { return b[at] | (std::uint32_t{b[at + 1]} << 8); }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

ImageError checkDimensions(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return ImageError::InvalidDimensions;
    if (width > maxImageDimension || height > maxImageDimension) return ImageError::ImageTooLarge;
    return ImageError::None;
}

bool isBMP(Bytes b) {
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') return false;
    if (b.size() < 18) return true;  // too short, reported as such
    const std::uint32_t header = le32(b, 14);
    return header == 12 || header == 40 || header == 56 || header == 108 || header == 124;
}

// The BMP header against the file's length, read the way the decoder reads
// it: pixel rows start at the stored offset, rows are padded to 4 bytes (the
// last row's padding may be missing).
ImageError checkBMP(Bytes b) {
    if (b.size() < 18) return ImageError::NotEnoughData;
    const std::int64_t offset = static_cast<std::int32_t>(le32(b, 10));
    const std::uint32_t header = le32(b, 14);
    if (b.size() < 14 + std::size_t{header}) return ImageError::NotEnoughData;
    std::uint64_t width;
    std::int64_t height;
    std::uint32_t planes, bpp, compression = 0;
    if (header == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        planes = le16(b, 22);
        bpp = le16(b, 24);
    } else {
        width = le32(b, 18);
        height = static_cast<std::int32_t>(le32(b, 22));
        planes = le16(b, 26);
        bpp = le16(b, 28);
        compression = le32(b, 30);
    }
    if (offset < 0 || planes != 1) return ImageError::BadData;
    if (compression == 1 || compression == 2 || compression >= 4) return ImageError::Unsupported;
    if (compression == 3 && bpp != 16 && bpp != 32) return ImageError::BadData;
    if (height < 0) height = -height;  // rows stored top first
    if (ImageError e = checkDimensions(width, static_cast<std::uint64_t>(height)); e != ImageError::None)
        return e;

    // Bit masks follow a 40- or 56-byte header.
    const bool masks = (header == 40 || header == 56) && compression == 3;
    const std::int64_t headerEnd = 14 + std::int64_t{header} + (masks ? 12 : 0);
    if (b.size() < static_cast<std::size_t>(headerEnd)) return ImageError::NotEnoughData;
    if (bpp < 16) {
        if (bpp != 1 && bpp != 4 && bpp != 8) return ImageError::BadData;
        const std::int64_t entry = header == 12 ? 3 : 4;
        const std::int64_t entries =
            header == 12 ? (offset - headerEnd - 12) / 3 : (offset - headerEnd) / 4;
        if (entries <= 0 || entries > 256) return ImageError::BadData;
        if (headerEnd + entries * entry > offset) return ImageError::BadData;
    } else if (offset < headerEnd) {
        return ImageError::BadData;
    }
    std::uint64_t row;
    switch (bpp) {
        case 1: row = (width + 7) / 8; break;
        case 4: row = (width + 1) / 2; break;
        case 8: row = width; break;
        case 16: row = 2 * width; break;
        case 24: row = 3 * width; break;
        default: row = 4 * width; break;  // 32 bits, or read as 32
    }
    const std::uint64_t padded = (row + 3) / 4 * 4;
    const std::uint64_t end = static_cast<std::uint64_t>(offset) +
                              padded * static_cast<std::uint64_t>(height - 1) + row;
    return end <= b.size() ? ImageError::None : ImageError::NotEnoughData;
}

struct TgaHeader {
    bool indexed;
    bool rle;
    std::uint32_t width, height;
    std::uint32_t pixelBytes;     // bytes per stored pixel (or index)
    std::uint64_t dataStart;      // first byte of pixel data
};

// A TGA header as the decoder accepts it (image types 1-3 and 9-11, the
// usual pixel and palette sizes); false when the bytes are not one.
bool readTGA(Bytes b, TgaHeader& h) {
    if (b.size() < 18) return false;
    const std::uint32_t colormap = b[1];
    std::uint32_t type = b[2];
    const std::uint32_t paletteBits = b[7];
    const std::uint32_t bpp = b[16];
    if (colormap > 1) return false;
    if (colormap == 1) {
        if (type != 1 && type != 9) return false;
        if (paletteBits != 8 && paletteBits != 15 && paletteBits != 16 && paletteBits != 24 &&
            paletteBits != 32)
            return false;
        if (bpp != 8 && bpp != 16) return false;
    } else if (type != 2 && type != 3 && type != 10 && type != 11) {
        return false;
    }
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    h.rle = type >= 8;
    if (h.rle) type -= 8;
    h.indexed = colormap == 1;
    h.width = le16(b, 12);
    h.height = le16(b, 14);
    // Bytes per colour: 15- and 16-bit colour is two bytes, 16-bit grey is
    // grey + alpha.
    auto colourBytes = [](std::uint32_t bits) { return bits == 15 ? 2u : bits / 8; };
    h.dataStart = 18 + std::uint64_t{b[0]};
    if (h.indexed) {
        h.pixelBytes = bpp / 8;
        h.dataStart += le16(b, 3);  // skipped before the palette
        h.dataStart += std::uint64_t{le16(b, 5)} * colourBytes(paletteBits);
    } else {
        h.pixelBytes = colourBytes(bpp);
    }
    return true;
}

// Walks run-length packets until they cover every pixel; false when the
// data ends first.
bool runsCoverImage(Bytes b, std::uint64_t at, std::uint64_t pixels, std::uint64_t pixelBytes) {
    std::uint64_t covered = 0;
    while (covered < pixels) {
        if (at >= b.size()) return false;
        const std::uint8_t packet = b[at++];
        std::uint64_t count = 1 + (packet & 127u);
        if (count > pixels - covered) count = pixels - covered;
        at += (packet & 128u) ? pixelBytes : count * pixelBytes;
        if (at > b.size()) return false;
        covered += count;
    }
    return true;
}

ImageError checkTGA(Bytes b, const TgaHeader& h) {
    if (ImageError e = checkDimensions(h.width, h.height); e != ImageError::None) return e;
    if (h.indexed && le16(b, 5) == 0) return ImageError::BadData;  // no palette entries
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (h.dataStart > b.size()) return ImageError::NotEnoughData;
    if (h.rle)
        return runsCoverImage(b, h.dataStart, pixels, h.pixelBytes) ? ImageError::None
                                                                     : ImageError::NotEnoughData;
    return h.dataStart + pixels * h.pixelBytes <= b.size() ? ImageError::None
                                                           : ImageError::NotEnoughData;
}

// stb's failure reasons for the two formats, sorted into the error codes.
ImageError errorOf(const char* reason) {
    if (!reason) return ImageError::BadData;
    const std::string_view r(reason);
    if (r == "outofmem") return ImageError::OutOfMemory;
    if (r == "too large") return ImageError::ImageTooLarge;
    if (r == "BMP RLE" || r == "BMP JPEG/PNG" || r == "unknown BMP") return ImageError::Unsupported;
    return ImageError::BadData;
}

}  // namespace

DecodedImage decodeTGAOrBMP(std::span<const std::uint8_t> bytes, int channels) {
    ImageError check;
    if (isBMP(bytes)) {
        check = checkBMP(bytes);
    } else {
        TgaHeader header;
        if (!readTGA(bytes, header)) return failed(ImageError::UnknownFormat);
        check = checkTGA(bytes, header);
    }
    if (check != ImageError::None) return failed(check);

    // The reason of an earlier failure must not stand for this one.
    stbi__g_failure_reason = nullptr;
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, channels);
    if (!data) return failed(errorOf(stbi_failure_reason()));
    // stb allocates with malloc, which freePixels releases.
    return decoded(data, w, h, channels == 0 ? n : channels);
}

}  // namespace bind::image

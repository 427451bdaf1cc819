// JPEG through libjpeg-turbo. The library reports a fatal error by calling
// back, and the callback leaves with longjmp: the decoding routine below
// therefore holds nothing with a destructor, and the DecodedImage is built
// only after it has returned.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "bind/image/decoders.hpp"

namespace bind::image {

namespace {

// A progressive file may hold any number of scans, each of which makes the
// decoder go over the whole image again; real files have about ten.
constexpr int maxScans = 256;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    ImageError error;
};

ImageError errorOf(int code) {
    switch (code) {
        case JERR_OUT_OF_MEMORY: return ImageError::OutOfMemory;
        case JERR_EMPTY_IMAGE: return ImageError::InvalidDimensions;
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW: return ImageError::ImageTooLarge;
        case JERR_NO_SOI: return ImageError::UnknownFormat;
        case JERR_INPUT_EMPTY: return ImageError::NoData;
        case JERR_INPUT_EOF: return ImageError::NotEnoughData;
        case JERR_ARITH_NOTIMPL:
        case JERR_BAD_PRECISION:
        case JERR_CCIR601_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_FRACT_SAMPLE_NOTIMPL:
        case JERR_NOTIMPL:
        case JERR_NOT_COMPILED:
        case JERR_SOF_UNSUPPORTED: return ImageError::Unsupported;
        case JERR_BAD_LIB_VERSION:
        case JERR_BAD_STRUCT_SIZE:
        case JERR_BAD_STATE: return ImageError::BadArgument;
        default: return ImageError::BadData;
    }
}

[[noreturn]] void fail(j_common_ptr cinfo, ImageError error) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->error = error;
    std::longjmp(manager->jump, 1);
}

[[noreturn]] void onError(j_common_ptr cinfo) { fail(cinfo, errorOf(cinfo->err->msg_code)); }

// Warnings are not printed. Data that ends before the image does is an
// error: the library would fill the rest with grey, which hides a truncated
// file (and lets a few bytes claim 8192 x 8192 decoded pixels).
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) fail(cinfo, ImageError::NotEnoughData);
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        fail(cinfo, ImageError::BadData);
}

struct Result {
    std::uint8_t* pixels;
    int width;
    int height;
    int channels;  // of `pixels`
    int stored;    // the image's own count
    bool cmyk;     // `pixels` hold CMYK (4 channels)
    bool inverted; // ... stored inverted, as Adobe writes it
};

// The output colour space: the file's own (grey or colour), whatever the
// caller asked for, so that a fault of the file is found, and reported, the
// same way for every request. Grey output would leave the colour components
// undecoded (and their faults unseen); the channel count asked for is made
// afterwards. Colour for 4 channels decodes straight to RGBA, which decodes
// the same components as RGB.
J_COLOR_SPACE outputSpace(const jpeg_decompress_struct& cinfo, int wanted) {
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) return JCS_CMYK;
    if (cinfo.num_components == 1) return JCS_GRAYSCALE;
    return wanted == 4 ? JCS_EXT_RGBA : JCS_RGB;
}

ImageError run(const std::uint8_t* data, std::size_t size, int channels, Result* result) {
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    manager.base.output_message = onOutput;
    manager.error = ImageError::None;
    result->pixels = nullptr;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        freePixels(result->pixels);
        result->pixels = nullptr;
        return manager.error;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return ImageError::NoData;  // tables only, no image
    }
    if (cinfo.image_width == 0 || cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return ImageError::InvalidDimensions;
    }
    if (cinfo.image_width > static_cast<JDIMENSION>(maxImageDimension) ||
        cinfo.image_height > static_cast<JDIMENSION>(maxImageDimension)) {
        jpeg_destroy_decompress(&cinfo);
        return ImageError::ImageTooLarge;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    result->stored = cinfo.num_components == 1 ? 1 : 3;
    const int wanted = channels == 0 ? result->stored : channels;
    cinfo.out_color_space = outputSpace(cinfo, wanted);
    jpeg_start_decompress(&cinfo);

    const std::size_t width = cinfo.output_width;
    const std::size_t stride = width * static_cast<std::size_t>(cinfo.output_components);
    result->pixels = allocatePixels(stride * cinfo.output_height);
    if (!result->pixels) {
        jpeg_destroy_decompress(&cinfo);
        return ImageError::OutOfMemory;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
        const JDIMENSION count = left < 16 ? left : 16;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = result->pixels + (cinfo.output_scanline + i) * stride;
        if (jpeg_read_scanlines(&cinfo, rows, count) == 0) {
            jpeg_destroy_decompress(&cinfo);
            freePixels(result->pixels);
            result->pixels = nullptr;
            return ImageError::BadData;
        }
    }
    result->width = static_cast<int>(cinfo.output_width);
    result->height = static_cast<int>(cinfo.output_height);
    result->channels = cinfo.output_components;
    result->cmyk = cmyk;
    result->inverted = cinfo.saw_Adobe_marker != 0;
    // Every pixel is in: whatever follows the last scan (even a missing end
    // marker) no longer matters, so the decoder is dropped without reading on.
    jpeg_destroy_decompress(&cinfo);
    return ImageError::None;
}

// CMYK to RGB in place (the 4th byte becomes alpha 255).
void cmykToRgba(std::uint8_t* pixels, std::size_t count, bool inverted) {
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        unsigned k = pixels[3];
        if (!inverted) k = 255 - k;
        for (int c = 0; c < 3; ++c) {
            const unsigned v = inverted ? pixels[c] : 255u - pixels[c];
            pixels[c] = static_cast<std::uint8_t>((v * k + 127u) / 255u);
        }
        pixels[3] = 255;
    }
}

}  // namespace

DecodedImage decodeJPEG(std::span<const std::uint8_t> bytes, int channels) {
    Result r{};
    const ImageError error = run(bytes.data(), bytes.size(), channels, &r);
    if (error != ImageError::None) return failed(error);
    const int wanted = channels == 0 ? r.stored : channels;
    const std::size_t count = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    if (r.cmyk) {
        cmykToRgba(r.pixels, count, r.inverted);
        r.channels = 4;
    }
    if (r.channels == wanted) return decoded(r.pixels, r.width, r.height, wanted);
    std::uint8_t* converted = convertChannels(r.pixels, r.channels, wanted, count);
    freePixels(r.pixels);
    if (!converted) return failed(ImageError::OutOfMemory);
    return decoded(converted, r.width, r.height, wanted);
}

}  // namespace bind::image

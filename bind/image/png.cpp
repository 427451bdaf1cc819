// PNG through libspng: the image is decoded straight into 8-bit RGB or RGBA
// (transparency chunks applied, no gamma correction) and narrowed to grey
// afterwards when fewer channels are asked for.

#include <spng.h>

#include <memory>

#include "bind/image/decoders.hpp"

namespace bind::image {

namespace {

// Ancillary chunks larger than this (a colour profile, text, Exif) are
// refused rather than held in memory; the image data itself streams from
// the caller's buffer and is not limited by it.
constexpr std::size_t chunkSizeLimit = 16u << 20;
constexpr std::size_t chunkCacheLimit = 64u << 20;

ImageError errorOf(int code) {
    switch (code) {
        case SPNG_EMEM: return ImageError::OutOfMemory;
        case SPNG_ESIGNATURE: return ImageError::UnknownFormat;
        case SPNG_EWIDTH:
        case SPNG_EHEIGHT: return ImageError::InvalidDimensions;
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_EOVERFLOW: return ImageError::ImageTooLarge;
        case SPNG_EBIT_DEPTH:
        case SPNG_ECOLOR_TYPE:
        case SPNG_ECOMPRESSION_METHOD:
        case SPNG_EFILTER_METHOD:
        case SPNG_EINTERLACE_METHOD:
        case SPNG_ECHUNK_UNKNOWN_CRITICAL:
        case SPNG_ECHUNK_LIMITS: return ImageError::Unsupported;
        case SPNG_IO_EOF:
        case SPNG_EIDAT_TOO_SHORT:
        case SPNG_EOF: return ImageError::NotEnoughData;
        case SPNG_IO_ERROR: return ImageError::StreamError;
        case SPNG_EZLIB_INIT: return ImageError::ZlibInitFailed;
        case SPNG_EZLIB:
        case SPNG_EIDAT_STREAM: return ImageError::ZlibStreamError;
        case SPNG_EINVAL:
        case SPNG_EBUFSIZ:
        case SPNG_EBADSTATE:
        case SPNG_EFMT:
        case SPNG_EFLAGS:
        case SPNG_ECTXTYPE:
        case SPNG_ENOSRC:
        case SPNG_ENODST:
        case SPNG_EOPSTATE: return ImageError::BadArgument;
        default: return ImageError::BadData;
    }
}

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The channel count the image holds: a transparency chunk adds alpha.
int storedChannels(const spng_ihdr& ihdr, bool hasTransparency) {
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE: return hasTransparency ? 2 : 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return hasTransparency ? 4 : 3;  // truecolour, indexed
    }
}

}  // namespace

DecodedImage decodePNG(std::span<const std::uint8_t> bytes, int channels) {
    std::unique_ptr<spng_ctx, ContextDeleter> ctx(spng_ctx_new(0));
    if (!ctx) return failed(ImageError::OutOfMemory);
    spng_ctx* c = ctx.get();
    if (int e = spng_set_image_limits(c, maxImageDimension, maxImageDimension)) return failed(errorOf(e));
    if (int e = spng_set_chunk_limits(c, chunkSizeLimit, chunkCacheLimit)) return failed(errorOf(e));
    if (int e = spng_set_png_buffer(c, bytes.data(), bytes.size())) return failed(errorOf(e));

    spng_ihdr ihdr{};
    if (int e = spng_get_ihdr(c, &ihdr)) return failed(errorOf(e));
    if (ihdr.width == 0 || ihdr.height == 0) return failed(ImageError::InvalidDimensions);

    spng_trns trns{};
    const int t = spng_get_trns(c, &trns);
    if (t != 0 && t != SPNG_ECHUNKAVAIL) return failed(errorOf(t));
    const int stored = storedChannels(ihdr, t == 0);
    const int wanted = channels == 0 ? stored : channels;
    // Decode colour with alpha when the result keeps alpha (or is grey with
    // alpha), plain colour otherwise.
    const bool withAlpha = wanted == 4 || wanted == 2;
    const int decodedChannels = withAlpha ? 4 : 3;
    const int format = withAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;

    std::size_t length = 0;
    if (int e = spng_decoded_image_size(c, format, &length)) return failed(errorOf(e));
    std::uint8_t* pixels = allocatePixels(length);
    if (!pixels) return failed(ImageError::OutOfMemory);
    if (int e = spng_decode_image(c, pixels, length, format, SPNG_DECODE_TRNS)) {
        freePixels(pixels);
        return failed(errorOf(e));
    }
    const int width = static_cast<int>(ihdr.width);
    const int height = static_cast<int>(ihdr.height);
    if (wanted == decodedChannels) return decoded(pixels, width, height, wanted);

    // Grey asked for. The luminance weights sum to 256, so a grey image
    // (R = G = B) keeps its grey exactly.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t* converted = convertChannels(pixels, decodedChannels, wanted, count);
    freePixels(pixels);
    if (!converted) return failed(ImageError::OutOfMemory);
    return decoded(converted, width, height, wanted);
}

}  // namespace bind::image

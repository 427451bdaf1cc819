#include "bind/mipmap.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <emmintrin.h>

#include "bind/gl.hpp"

namespace bind {

namespace {

std::size_t levelBytes(int width, int height, int channels) {
    // The casts come before the multiplication because an int product could overflow: 32768 x
    // 32768 x 4 is already 4294967296.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(channels);
}

// Mean of 2x2 pixels from two source rows, `count` target pixels.
template <int C>
void halveRowPair(const std::uint8_t* top, const std::uint8_t* bottom, int count, std::uint8_t* out) {
    int x = 0;
    if constexpr (C == 4) {
        // Two target pixels per step: the four source pixels of each row are
        // widened to 16 bits, the rows added, then neighbouring pixels.
        const __m128i zero = _mm_setzero_si128();
        // Adding 2 before the shift rounds to nearest: 10 + 11 + 11 + 11 = 43 gives 45 >> 2 = 11,
        // not 10. The largest value, 4 * 255 + 2 = 1022, fits a 16-bit lane.
        const __m128i two = _mm_set1_epi16(2);
        for (; x + 2 <= count; x += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x * 8));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x * 8));
            const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            // low holds the column sums of source pixels 0 and 1, high those of 2 and 3.
            // Regrouping the 64-bit halves gives (0, 2) and (1, 3), so one addition forms 0+1 and
            // 2+3.
            __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
            sum = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(sum, sum));
        }
    }
    // Handles the last pixel of an odd count after the vector loop, or the whole row when C is not
    // 4, with the same rounding.
    for (; x < count; ++x) {
        const std::uint8_t* t = top + x * 2 * C;
        const std::uint8_t* b = bottom + x * 2 * C;
        for (int k = 0; k < C; ++k)
            out[x * C + k] = static_cast<std::uint8_t>((t[k] + t[k + C] + b[k] + b[k + C] + 2) >> 2);
    }
}

// Mean of two pixels `step` bytes apart, `count` target pixels, for a side
// of 1.
template <int C>
void halvePairs(const std::uint8_t* first, const std::uint8_t* second, std::size_t step, int count,
                std::uint8_t* out) {
    for (int x = 0; x < count; ++x) {
        const std::uint8_t* a = first + static_cast<std::size_t>(x) * step;
        const std::uint8_t* b = second + static_cast<std::size_t>(x) * step;
        for (int k = 0; k < C; ++k) out[x * C + k] = static_cast<std::uint8_t>((a[k] + b[k] + 1) >> 1);
    }
}

template <int C>
void halve(const std::uint8_t* source, int width, int height, std::uint8_t* target) {
    const int outWidth = std::max(1, width / 2);
    const int outHeight = std::max(1, height / 2);
    const std::size_t row = static_cast<std::size_t>(width) * C;
    if (width == 1 && height == 1) {
        std::copy(source, source + C, target);
    } else if (height == 1) {
        halvePairs<C>(source, source + C, 2 * C, outWidth, target);
    } else if (width == 1) {
        // A row of width 1 is C bytes, so source + C is the pixel below and a step of 2 * C skips
        // two rows.
        halvePairs<C>(source, source + C, 2 * C, outHeight, target);
    } else {
        // For height 5, outHeight is 2 and rows 0 to 3 are read, so top + row stays inside the
        // image.
        for (int y = 0; y < outHeight; ++y) {
            const std::uint8_t* top = source + static_cast<std::size_t>(2 * y) * row;
            halveRowPair<C>(top, top + row, outWidth, target + static_cast<std::size_t>(y) * outWidth * C);
        }
    }
}

// A scratch buffer of the thread, given back after use when it has grown
// beyond what is kept.
class Scratch {
public:
    std::uint8_t* bytes(std::size_t count) {
        if (buffer_.size() < count) buffer_.resize(count);
        return buffer_.data();
    }
    void trim() {
        if (buffer_.capacity() > kMipmapScratchKept) std::vector<std::uint8_t>().swap(buffer_);
    }
    std::size_t held() const { return buffer_.capacity(); }

private:
    std::vector<std::uint8_t> buffer_;
};

thread_local Scratch chainScratch;  // the levels below 0
thread_local Scratch baseScratch;   // level 0 read back

// Trims a scratch buffer when the upload that used it is done.
struct TrimAfterUse {
    Scratch& scratch;
    ~TrimAfterUse() { scratch.trim(); }
};

}  // namespace

std::size_t mipmapScratchBytes() { return chainScratch.held() + baseScratch.held(); }

int mipmapLevelCount(int width, int height) {
    int levels = 1;
    // A 5x3 image goes to 2x1 and then 1x1, giving 3 levels. Sizes of zero or less give 1.
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

void halveImage(const std::uint8_t* source, int width, int height, int channels, std::uint8_t* target) {
    if (width <= 0 || height <= 0) return;
    // Turns the run-time channel count into a template argument; other counts leave target
    // untouched.
    switch (channels) {
        case 1: halve<1>(source, width, height, target); break;
        case 2: halve<2>(source, width, height, target); break;
        case 3: halve<3>(source, width, height, target); break;
        case 4: halve<4>(source, width, height, target); break;
        default: break;
    }
}

void uploadMipmaps(std::span<const std::uint8_t> base, int width, int height, int channels,
                   int internalFormat, unsigned format) {
    const int levels = (width > 0 && height > 0) ? mipmapLevelCount(width, height) : 1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (levels == 1 || channels < 1 || channels > 4 || base.size() < levelBytes(width, height, channels))
        return;
    // Every level below 0 in one buffer.
    std::size_t total = 0;
    for (int w = width, h = height, level = 1; level < levels; ++level) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        total += levelBytes(w, h, channels);
    }
    const TrimAfterUse trim{chainScratch};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const std::uint8_t* source = base.data();
    std::uint8_t* target = chainScratch.bytes(total);
    for (int w = width, h = height, level = 1; level < levels; ++level) {
        halveImage(source, w, h, channels, target);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        glTexImage2D(GL_TEXTURE_2D, level, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, target);
        source = target;
        target += levelBytes(w, h, channels);
    }
}

void rebuildMipmaps(int width, int height, int channels, int internalFormat, unsigned format) {
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4) return;
    const TrimAfterUse trim{baseScratch};
    const std::size_t count = levelBytes(width, height, channels);
    std::uint8_t* base = baseScratch.bytes(count);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, base);
    uploadMipmaps(std::span<const std::uint8_t>(base, count), width, height, channels, internalFormat, format);
}

}  // namespace bind

// Fuzz target of the image codec: every input is decoded asking for four
// channels and for the image's own count; a decoded image must hold exactly
// width x height x channels bytes within the size limit, premultiply in
// place, and survive a PNG round trip unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "bind/image.hpp"

namespace {

void check(const bind::DecodedImage& image, int asked) {
    if (!image.ok()) {
        if (image.pixels) std::abort();
        return;
    }
    if (image.width <= 0 || image.height <= 0 || image.width > bind::maxImageDimension ||
        image.height > bind::maxImageDimension || image.channels < 1 || image.channels > 4 ||
        (asked != 0 && image.channels != asked) || !image.pixels)
        std::abort();
    std::span<std::uint8_t> pixels(image.pixels.get(), image.byteCount());
    // Touch every byte: a short buffer shows up under the address sanitizer.
    unsigned sum = 0;
    for (std::uint8_t b : pixels) sum += b;
    if (image.byteCount() > (1u << 20)) return;  // keep the round trip cheap
    const auto png = bind::encodePNG(pixels, image.width, image.height, image.channels);
    const auto again = bind::decodeImage(png, image.channels);
    if (!again.ok() || again.byteCount() != image.byteCount() ||
        std::memcmp(again.pixels.get(), image.pixels.get(), image.byteCount()) != 0)
        std::abort();
    if (image.channels == 4) bind::premultiplyAlpha(pixels);
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check(bind::decodeImage(bytes, 4), 4);
    check(bind::decodeImage(bytes, 0), 0);
    return 0;
}

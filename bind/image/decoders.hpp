#pragma once
// The decoders behind decodeImage, one per library, and what they share: the
// pixel buffer they fill and the channel conversion they finish with.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bind/image.hpp"

namespace bind::image {

// Pixel memory of a DecodedImage: malloc'd, released with free.
void freePixels(std::uint8_t* pixels);
std::uint8_t* allocatePixels(std::size_t bytes);

DecodedImage failed(ImageError error);
// Takes ownership of `pixels` (from allocatePixels).
DecodedImage decoded(std::uint8_t* pixels, int width, int height, int channels);

// Converts `count` pixels of `from` channels to `to` channels into a new
// buffer; `from` of 1 or 2 is grey. Null when out of memory.
std::uint8_t* convertChannels(const std::uint8_t* source, int from, int to, std::size_t count);

// Each decoder is handed a whole file whose signature it owns; `channels`
// is 0 (the image's own count) or 1 to 4, already checked.
DecodedImage decodePNG(std::span<const std::uint8_t> bytes, int channels);
DecodedImage decodeJPEG(std::span<const std::uint8_t> bytes, int channels);
// TGA and BMP; also tells an unknown format.
DecodedImage decodeTGAOrBMP(std::span<const std::uint8_t> bytes, int channels);

}  // namespace bind::image

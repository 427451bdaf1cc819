#pragma once
// The image reader and writer that the engine and the puppet library share:
// PNG, JPEG, TGA and BMP decoding to 8-bit channels, and PNG/TGA encoding.
// Every failure carries one of the reader's fourteen error codes, whose texts
// end up in the messages of textures, atlases and puppets.
//
// PNG is decoded by libspng and JPEG by libjpeg-turbo; TGA and BMP by
// stb_image, after the header has been checked against the file's length so
// that missing pixel data is an error instead of zeros. Writing uses
// stb_image_write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bind {

enum class ImageError {
    None,
    CannotOpenFile,
    OutOfMemory,
    StreamError,
    BadData,
    UnknownFormat,
    Unsupported,
    InvalidDimensions,
    BadArgument,
    ImageTooLarge,
    NoData,
    NotEnoughData,
    ZlibInitFailed,
    ZlibStreamError,
};

// "no error", "cannot open file", ... "zlib stream error".
const char* imageErrorText(ImageError error);

// Images wider or higher than this are refused ("image too large") before
// any pixel memory is allocated; a width or height of 0 is "invalid
// dimensions".
inline constexpr int maxImageDimension = 8192;

// A decoded image: rows top first, `channels` bytes per pixel. The pixels
// are released with the object.
struct DecodedImage {
    ImageError error = ImageError::None;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> pixels{nullptr, nullptr};

    bool ok() const { return error == ImageError::None; }
    std::size_t byteCount() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(channels);
    }
};

// Decodes to `channels` channels (1 to 4) of 8 bits; 0 keeps the image's own
// count (grey 1, grey + alpha 2, colour 3, colour + alpha 4; a transparency
// chunk or an alpha mask counts as alpha). Grey from colour is the weighted
// luminance (77 R + 150 G + 29 B) / 256; added alpha is 255.
DecodedImage decodeImage(std::span<const std::uint8_t> bytes, int channels);
DecodedImage decodeImageFile(const std::string& path, int channels);

// Multiplies the colour of every RGBA pixel by its alpha, rounding to
// nearest: the engine blends premultiplied colour.
void premultiplyAlpha(std::span<std::uint8_t> rgba);

// Encodes 8-bit pixels (1 to 4 channels, rows top first). An empty result
// means the arguments were refused.
std::vector<std::uint8_t> encodePNG(std::span<const std::uint8_t> pixels, int width, int height,
                                    int channels);
std::vector<std::uint8_t> encodeTGA(std::span<const std::uint8_t> pixels, int width, int height,
                                    int channels);
// Writes a file in the format its extension names (".png", ".tga", ".bmp" or
// ".jpg"/".jpeg", case ignored); false when the format is unknown or the
// write fails.
bool writeImageFile(const std::string& path, std::span<const std::uint8_t> pixels, int width,
                    int height, int channels);

}  // namespace bind

#pragma once
// Mipmap chains built on the CPU. Drivers without a GPU (llvmpipe) spend tens
// of milliseconds in glGenerateMipmap for one large texture, which shows as a
// stall whenever a texture is made; a 2x2 box filter here costs about a
// millisecond per megapixel.
//
// Level sizes follow GL: each level is max(1, floor(w / 2)) x
// max(1, floor(h / 2)) of the one above, down to 1x1. A level is the rounded
// mean of 2x2 pixels (2x1 or 1x2 once one side is 1); the last column or row
// of an odd size is left out. Channels are filtered as stored, so
// premultiplied colour stays premultiplied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bind {

// Number of levels of a full chain, level 0 included.
int mipmapLevelCount(int width, int height);

// Writes the next level of `source` (width x height pixels of `channels`
// bytes, 1 to 4, rows top first and packed) to `target`, which holds
// max(1, width / 2) * max(1, height / 2) * channels bytes.
void halveImage(const std::uint8_t* source, int width, int height, int channels, std::uint8_t* target);

// Uploads levels 1 and below of the GL_TEXTURE_2D bound to the active unit
// from the level-0 pixels `base` (packed rows, unpack alignment 1), and sets
// GL_TEXTURE_BASE_LEVEL / GL_TEXTURE_MAX_LEVEL to the chain.
void uploadMipmaps(std::span<const std::uint8_t> base, int width, int height, int channels,
                   int internalFormat, unsigned format);

// Rebuilds levels 1 and below of the bound texture from its current level 0,
// read back in `format` (`channels` bytes per pixel).
void rebuildMipmaps(int width, int height, int channels, int internalFormat, unsigned format);

// The two functions above work in scratch buffers of their thread (the
// levels below 0; the read-back level 0), kept for the next texture while
// they are at most this large: textures are made one after another while
// loading. A larger one is given back once the upload is done, so that one
// 8192x8192 texture does not leave a quarter of a gigabyte behind.
inline constexpr std::size_t kMipmapScratchKept = std::size_t(16) << 20;
// The bytes the scratch buffers of this thread hold between uploads.
std::size_t mipmapScratchBytes();

}  // namespace bind

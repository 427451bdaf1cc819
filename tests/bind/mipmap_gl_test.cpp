// The CPU mipmap chain uploaded into GL textures: the levels it writes, and
// the scratch memory it keeps afterwards (a small texture's buffers stay for
// the next one; a large texture's are given back).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bind/gl.hpp"
#include "bind/mipmap.hpp"
#include "tests/suvela2d/render/sv_gl_context.hpp"

namespace {

struct Texture {
    GLuint id = 0;
    Texture(int w, int h, const std::vector<std::uint8_t>& pixels) {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    ~Texture() { glDeleteTextures(1, &id); }
    std::vector<std::uint8_t> level(int index, int w, int h) const {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, index, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// The context, with the errors of its start-up cleared.
void context() {
    sv::test::ensureGL();
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::vector<std::uint8_t> pattern(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    return px;
}

TEST(MipmapGL, RebuiltLevelsAreTheHalvedImages) {
    context();
    const std::vector<std::uint8_t> base = pattern(8, 6);
    Texture t(8, 6, base);
    bind::rebuildMipmaps(8, 6, 4, GL_RGBA8, GL_RGBA);
    std::vector<std::uint8_t> half(4 * 3 * 4);
    bind::halveImage(base.data(), 8, 6, 4, half.data());
    EXPECT_EQ(t.level(1, 4, 3), half);
    std::vector<std::uint8_t> quarter(2 * 1 * 4);
    bind::halveImage(half.data(), 4, 3, 4, quarter.data());
    EXPECT_EQ(t.level(2, 2, 1), quarter);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MipmapGL, ALargeTextureLeavesNoLargeScratchBufferBehind) {
    context();
    // A small texture: its buffers stay for the next one.
    Texture small(256, 256, pattern(256, 256));
    bind::rebuildMipmaps(256, 256, 4, GL_RGBA8, GL_RGBA);
    EXPECT_GE(bind::mipmapScratchBytes(), std::size_t(256) * 256 * 4);
    EXPECT_LE(bind::mipmapScratchBytes(), bind::kMipmapScratchKept * 2);

    // 4096 x 4096: 64 MB read back and 21 MB of levels below it.
    Texture large(4096, 4096, std::vector<std::uint8_t>(std::size_t(4096) * 4096 * 4, 9));
    bind::rebuildMipmaps(4096, 4096, 4, GL_RGBA8, GL_RGBA);
    EXPECT_EQ(large.level(12, 1, 1), (std::vector<std::uint8_t>{9, 9, 9, 9}));
    EXPECT_LE(bind::mipmapScratchBytes(), bind::kMipmapScratchKept * 2);

    const std::vector<std::uint8_t> big(std::size_t(4096) * 2048 * 4, 3);
    Texture uploaded(4096, 2048, big);
    bind::uploadMipmaps(big, 4096, 2048, 4, GL_RGBA8, GL_RGBA);
    EXPECT_LE(bind::mipmapScratchBytes(), bind::kMipmapScratchKept * 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

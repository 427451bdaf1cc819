// Text drawing per frame with the built-in font at 20 pixels: 200 characters
// that are not in the glyph cache yet (rasterised, packed and uploaded to the
// atlas while drawing), against a redraw of the same 200 cached characters. Each frame
// queues the text, flushes it and waits for the GL to finish.
//
// Needs a display: run under xvfb-run -a.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bind/freetype.hpp"
#include "bind/gl.hpp"
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/render/texture/font.hpp"

namespace {

using svmath::vec2;
using svmath::vec4;

constexpr std::size_t TextLength = 200;
constexpr std::size_t LineLength = 20;

// Every character the built-in font maps, in code-point order.
std::vector<char32_t> mappedCharacters() {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const auto data = ov::ovBuiltinFontData();
    std::vector<char32_t> out;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
            if (c > U' ') out.push_back(static_cast<char32_t>(c));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// 200 characters in lines of 20.
std::u32string textOf(const std::vector<char32_t>& chars, std::size_t first) {
    std::u32string text;
    for (std::size_t i = 0; i < TextLength; ++i) {
        if (i > 0 && i % LineLength == 0) text += U'\n';
        text += chars[(first + i) % chars.size()];
    }
    return text;
}

struct Engine {
    Engine() {
        ov::initEngine("bench_font");
        chars = mappedCharacters();
    }
    std::vector<char32_t> chars;
};

Engine& engine() {
    static Engine e;
    return e;
}

std::unique_ptr<ov::Font> freshFont() {
    auto font = std::make_unique<ov::Font>("Bench", ov::ovBuiltinFontData(), 20, 4096);
    font->setSize(20);
    return font;
}

void frame(ov::Font& font, const std::u32string& text) {
    font.draw(text, vec2(10, 10), vec4(1, 1, 1, 1));
    font.flush();
    glFinish();
}

// Arg: glyphs already in the font's cache and atlas before the timed frame.
// The texture packer's cost per new glyph grows with the free rectangles it
// keeps, so the first draw gets slower as the atlas fills.
void BM_FirstDrawOfUncachedText(benchmark::State& state) {
    auto& e = engine();
    const auto cached = static_cast<std::size_t>(state.range(0));
    const std::u32string text = textOf(e.chars, 0);
    std::unique_ptr<ov::Font> font;
    for (auto _ : state) {
        state.PauseTiming();
        font.reset();
        font = freshFont();
        for (std::size_t i = 0; i < cached; ++i) font->genGlyphFor(e.chars[TextLength + i]);
        glFinish();
        state.ResumeTiming();
        frame(*font, text);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TextLength));
}

void BM_CachedRedraw(benchmark::State& state) {
    auto& e = engine();
    auto font = freshFont();
    const std::u32string text = textOf(e.chars, 0);
    frame(*font, text);  // fills the cache
    for (auto _ : state) frame(*font, text);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TextLength));
}

BENCHMARK(BM_FirstDrawOfUncachedText)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(3000)
    ->Iterations(8)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    engine();  // start-up logs before the table
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ov::GameFonts.clear();
    return 0;
}

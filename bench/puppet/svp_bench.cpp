// Loading a puppet file of about 20 MB against decoding its images alone.
//
// The file: a puppet of 5 parts, each with its own 1024 x 1024 RGBA texture
// (smooth colour with noise, so that the images do not compress away), as
// svWriteSVPPuppetMemory writes it (TGA entries), and the same container with
// PNG entries. BM_LoadSVP<format>: svLoadSVPPuppet from the bytes in memory
// (decoding, texture upload, the JSON document, the puppet's finalize).
// BM_DecodeImages<format>: the image codec alone on the same entries, with
// the same channel rule (each image's own count). Both run on the calling
// thread; times are wall-clock, so any driver thread is counted too.
// BM_UploadTextures: what loading adds to decoding, mostly: the textures of
// the decoded images made as the loader makes them (upload and mipmaps).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/puppet/gl_context.hpp"
#include "bind/image.hpp"
#include "suvela2d/core/nodes/part.hpp"
#include "suvela2d/core/puppet/puppet.hpp"
#include "suvela2d/core/texture.hpp"
#include "suvela2d/fmt/binfmt.hpp"
#include "suvela2d/fmt/fmt.hpp"

namespace {

constexpr int kTextures = 5, kSize = 1024;

struct SvpFile {
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> images;  // the entries inside `bytes`
};

std::vector<std::uint8_t> noisyImage(std::mt19937& rng) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kSize) * kSize * 4);
    std::uniform_int_distribution<int> noise(0, 15);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kSize + x) * 4];
            const int a = 255 - (x + y) / 16;
            p[0] = static_cast<std::uint8_t>(std::min(a, x / 4 + noise(rng)));
            p[1] = static_cast<std::uint8_t>(std::min(a, y / 4 + noise(rng)));
            p[2] = static_cast<std::uint8_t>(std::min(a, 64 + noise(rng)));
            p[3] = static_cast<std::uint8_t>(a);
        }
    return px;
}

// The entries of the texture section, located in the bytes.
std::vector<std::span<const std::uint8_t>> entries(std::span<const std::uint8_t> bytes) {
    sv::SVPCursor at(bytes, 8);
    at.skip(at.u32("J"), "json");
    at.skip(8, "tag");
    std::vector<std::span<const std::uint8_t>> out;
    for (std::uint32_t n = at.u32("N"); n > 0; --n) {
        const std::uint32_t length = at.u32("L");
        at.skip(1, "encoding");
        out.push_back(at.take(length, "image"));
    }
    return out;
}

// Replaces every texture entry by the PNG of the same pixels.
std::vector<std::uint8_t> withPNGEntries(const std::vector<std::uint8_t>& tgaFile,
                                         const std::vector<std::vector<std::uint8_t>>& pixels) {
    sv::SVPCursor at(tgaFile, 8);
    at.skip(at.u32("J"), "json");
    at.skip(8, "tag");
    std::vector<std::uint8_t> out(tgaFile.begin(), tgaFile.begin() + static_cast<std::ptrdiff_t>(at.position()));
    sv::svAppendU32(out, pixels.size(), "N");
    for (const auto& px : pixels) {
        const auto png = bind::encodePNG(px, kSize, kSize, 4);
        sv::svAppendU32(out, png.size(), "L");
        out.push_back(1);
        out.insert(out.end(), png.begin(), png.end());
    }
    return out;
}

const SvpFile& file(bool png) {
    static SvpFile files[2];
    static bool made = false;
    if (!made) {
        sv::bench::ensureContext();
        std::mt19937 rng(7);
        std::vector<std::vector<std::uint8_t>> pixels;
        auto puppet = std::make_unique<sv::Puppet>();
        puppet->meta.name = "Bench";
        for (int i = 0; i < kTextures; ++i) {
            pixels.push_back(noisyImage(rng));
            auto texture = std::make_shared<sv::Texture>(pixels.back(), kSize, kSize, 4, 4);
            sv::svCreateSimplePart(texture, *puppet->root(), "part " + std::to_string(i));
        }
        files[0].bytes = sv::svWriteSVPPuppetMemory(*puppet);
        files[1].bytes = withPNGEntries(files[0].bytes, pixels);
        for (SvpFile& f : files) f.images = entries(f.bytes);
        std::fprintf(stderr, "svp bench: TGA file %zu bytes, PNG file %zu bytes\n", files[0].bytes.size(),
                     files[1].bytes.size());
        made = true;
    }
    return files[png ? 1 : 0];
}

void loadSVP(benchmark::State& state, bool png) {
    const SvpFile& f = file(png);
    for (auto _ : state) {
        auto puppet = sv::svLoadSVPPuppet(f.bytes);
        glFinish();  // the uploads are done, not merely queued
        benchmark::DoNotOptimize(puppet.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void decodeImages(benchmark::State& state, bool png) {
    const SvpFile& f = file(png);
    for (auto _ : state) {
        for (const auto image : f.images) {
            bind::DecodedImage decoded = bind::decodeImage(image, 0);
            if (!decoded.ok()) std::abort();
            benchmark::DoNotOptimize(decoded.pixels.get());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_UploadTextures(benchmark::State& state) {
    const SvpFile& f = file(false);
    std::vector<sv::ShallowTexture> decoded;
    for (const auto image : f.images) decoded.emplace_back(image, 0);
    for (auto _ : state) {
        for (const sv::ShallowTexture& image : decoded) {
            sv::Texture texture(image);
            glFinish();
            benchmark::DoNotOptimize(texture.getTextureId());
        }
    }
}

void BM_LoadSVP_TGA(benchmark::State& s) { loadSVP(s, false); }
void BM_DecodeImages_TGA(benchmark::State& s) { decodeImages(s, false); }
void BM_LoadSVP_PNG(benchmark::State& s) { loadSVP(s, true); }
void BM_DecodeImages_PNG(benchmark::State& s) { decodeImages(s, true); }

BENCHMARK(BM_LoadSVP_TGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeImages_TGA)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadSVP_PNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeImages_PNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

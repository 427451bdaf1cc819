// Decoding speed of the image codec beside stb_image, in the same run, on one
// generated 1920 x 1080 picture (smooth shading, grain, hard-edged shapes)
// stored as a PNG (libspng's encoder, zlib's default level) and as a JPEG
// (quality 90, 4:2:0). Every decode asks for four channels, as engine
// textures do, from bytes in memory, on one thread:
//   PNG:  bind::decodeImage (libspng) and stbi_load_from_memory give the same
//         bytes (checked before timing);
//   JPEG: libjpeg-turbo and stb_image give the same size; their pixels differ
//         by a few levels (different inverse transforms and upsampling).
// The ratios printed at the end are stb's CPU time divided by ours (>= 1:
// ours at least as fast).
#include <benchmark/benchmark.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bind/image.hpp"
#include "bind/image_fixtures.hpp"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include "bind/image/stb_headers.hpp"

namespace {

using ovtest::image::Bytes;
constexpr int kWidth = 1920, kHeight = 1080;

// RGBA pixels of the picture (opaque).
Bytes picture() {
    Bytes rgba(std::size_t{kWidth} * kHeight * 4);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>((noise >> 24) & 7) - 3;
            double r = 128 + 90 * std::sin(x / 211.0) * std::cos(y / 97.0);
            double g = 110 + 80 * std::sin((x + y) / 333.0);
            double b = 140 + 70 * std::cos(x / 150.0 - y / 260.0);
            // A few flat shapes with hard edges.
            const int dx = x - 1400, dy = y - 400;
            if (dx * dx + dy * dy < 180 * 180) r = 230, g = 200, b = 40;
            if (x > 200 && x < 700 && y > 600 && y < 900) r = 20, g = 30, b = 160;
            if ((x / 40 + y / 40) % 2 == 0 && y > 950) r = g = b = 240;
            std::uint8_t* p = &rgba[(std::size_t{static_cast<std::size_t>(y)} * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(r) + grain, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(g) + grain, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(b) + grain, 0, 255));
            p[3] = 255;
        }
    return rgba;
}

Bytes encodePng(const Bytes& rgba) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = kWidth;
    ihdr.height = kHeight;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    Bytes out;
    if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t size = 0;
        int error = 0;
        auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
        if (buffer) out.assign(buffer, buffer + size);
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

struct Files {
    Bytes png, jpeg;
};

const Files& files() {
    static const Files f = [] {
        const Bytes rgba = picture();
        return Files{encodePng(rgba), ovtest::image::jpeg(rgba, kWidth, kHeight, 4, false, 90)};
    }();
    return f;
}

void decodeOurs(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        bind::DecodedImage image = bind::decodeImage(file, 4);
        if (!image.ok()) state.SkipWithError(bind::imageErrorText(image.error));
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void decodeStb(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        if (!pixels) state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_PNG_Ours(benchmark::State& s) { decodeOurs(s, files().png); }
void BM_PNG_Stb(benchmark::State& s) { decodeStb(s, files().png); }
void BM_JPEG_Ours(benchmark::State& s) { decodeOurs(s, files().jpeg); }
void BM_JPEG_Stb(benchmark::State& s) { decodeStb(s, files().jpeg); }
BENCHMARK(BM_PNG_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PNG_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEG_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JPEG_Stb)->Unit(benchmark::kMillisecond);

// Keeps the median CPU time of each benchmark for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianMs[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    std::map<std::string, double> medianMs;
};

// The largest difference of one byte between our decode and stb's.
int largestDifference(const Bytes& file, bool& sameSize) {
    bind::DecodedImage ours = bind::decodeImage(file, 4);
    int w = 0, h = 0, n = 0;
    stbi_uc* theirs = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
    sameSize = ours.ok() && theirs && ours.width == w && ours.height == h;
    int worst = sameSize ? 0 : 256;
    for (std::size_t i = 0; sameSize && i < ours.byteCount(); ++i)
        worst = std::max(worst, std::abs(ours.pixels.get()[i] - theirs[i]));
    stbi_image_free(theirs);
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7", interleave = "--benchmark_enable_random_interleaving=true";
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) repetitionsGiven = true;
    if (!repetitionsGiven) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    bool pngSize = false, jpegSize = false;
    const int pngDiff = largestDifference(files().png, pngSize);
    const int jpegDiff = largestDifference(files().jpeg, jpegSize);
    std::printf("picture %d x %d: PNG %zu bytes (decodes identical: %s), JPEG %zu bytes (same size: %s, "
                "largest byte difference %d)\n",
                kWidth, kHeight, files().png.size(), pngSize && pngDiff == 0 ? "yes" : "NO", files().jpeg.size(),
                jpegSize ? "yes" : "NO", jpegDiff);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nMedian CPU time per decode, stb / ours (>= 1.0: ours at least as fast):\n");
    for (const char* format : {"PNG", "JPEG"}) {
        const std::string ours = std::string("BM_") + format + "_Ours", stb = std::string("BM_") + format + "_Stb";
        if (!reporter.medianMs.count(ours) || !reporter.medianMs.count(stb)) continue;
        std::printf("%-5s %.2f  (stb %.2f ms, ours %.2f ms)\n", format, reporter.medianMs[stb] / reporter.medianMs[ours],
                    reporter.medianMs[stb], reporter.medianMs[ours]);
    }
    return 0;
}

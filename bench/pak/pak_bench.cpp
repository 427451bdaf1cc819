// Packing a folder of 2,000 files (about 200 MB) and reading every resource
// back, beside a plain copy of the same bytes (read every file, write one file).
//
// The three run repeated and randomly interleaved by default
// (--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true), so
// that all meet the same load of the machine and the same page-cache state.
// The package that is read back is written and scanned once, at its own
// path: the packing benchmark writes another file, so that it never rewrites
// a package the reader has open.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/log.hpp"
#include "engine/pak/encoder.hpp"
#include "engine/pak/pak.hpp"
#include "bench/support/repeated_runs.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kTotal = 200u * 1000u * 1000u;

// Construction writes the input tree and destruction deletes it, so paths and bindings are valid
// only while the object lives.
struct Corpus {
    fs::path root;
    fs::path folder;
    std::vector<ov::PakEntryBinding> bindings;
    // Sum of the sizes really written. The throughput figures use it because random sizes only
    // come near kTotal.
    std::uint64_t bytes = 0;

    Corpus() {
        // The process id keeps two runs at the same time from sharing, and deleting, one folder.
        root = fs::temp_directory_path() / ("ov-bench-pak-" + std::to_string(::getpid()));
        folder = root / "content";
        // The fixed seed repeats the same sizes and contents on each run, so results stay
        // comparable.
        std::mt19937 rng(42);
        // The mean is 200,000,000 / 2000 = 100,000 bytes, so sizes run from 50,000 to 150,000. The
        // buffer below holds 200,000, so no write reads past its end.
        std::uniform_int_distribution<std::size_t> size(kTotal / kFiles / 2, kTotal / kFiles * 3 / 2);
        std::vector<char> data(kTotal / kFiles * 2);
        for (auto& c : data) c = static_cast<char>(rng());
        for (int i = 0; i < kFiles; ++i) {
            fs::path p = folder / ("dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".bin");
            fs::create_directories(p.parent_path());
            std::size_t n = size(rng);
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the folder is collected.
            std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(n));
            bytes += n;
        }
        bindings = ov::ovPakCollectFolder(folder);
        fs::create_directories(root / "out/ovpak");
    }
    ~Corpus() { fs::remove_all(root); }
};

Corpus& corpus() {
    // Built on the first call and shared by the benchmarks; the files go when the static is
    // destroyed at normal exit.
    static Corpus c;
    return c;
}

void plainCopy(const std::vector<ov::PakEntryBinding>& files, const std::string& out) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buf(1 << 20);
    for (const auto& f : files) {
        int i = ::open(f.filePath.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(i, buf.data(), buf.size())) > 0) {
            // A short write aborts the run, since a partial copy would give a false baseline.
            if (::write(o, buf.data(), static_cast<std::size_t>(n)) != n) std::abort();
        }
        ::close(i);
    }
    ::close(o);
}

void BM_PlainCopy(benchmark::State& state) {
    Corpus& c = corpus();
    const std::string out = (c.root / "out/plain.bin").string();
    for (auto _ : state) plainCopy(c.bindings, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

void BM_Pack(benchmark::State& state) {
    Corpus& c = corpus();
    const std::string out = (c.root / "out/packed.pak").string();
    for (auto _ : state) ov::ovPakWriteToFile(c.bindings, out);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

// The package of the corpus, written and scanned once.
void loadPackage(const Corpus& c) {
    static const bool loaded = [&c] {
        ov::ovPakWriteToFile(c.bindings, (c.root / "out/ovpak/content.pak").string());
        ov::ovPakResetForTests();
        std::fflush(stdout);
        const int saved = ::dup(1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);  // keep the scan's log lines out of the report
        ov::scanDir((c.root / "out").string());
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(devnull);
        return true;
    }();
    (void)loaded;
}

void BM_ReadEveryResource(benchmark::State& state) {
    Corpus& c = corpus();
    loadPackage(c);
    for (auto _ : state) {
        for (const auto& b : c.bindings) benchmark::DoNotOptimize(ov::ovPakGetResource(b.virtualPath));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadEveryResource)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "2")) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

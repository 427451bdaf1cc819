// Fuzz target of the content package reader: the input is written as the
// one package of a fresh search folder and loaded through the package set;
// when it opens, every path its table lists must be found and read.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/pak/fmt.hpp"
#include "engine/pak/pak.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& searchFolder() {
    static const fs::path folder = [] {
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm) ? shm : fs::temp_directory_path();
        fs::path f = base / ("ov-fuzz-pak-" + std::to_string(::getpid()));
        fs::create_directories(f / "ovpak");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(searchFolder(), ec);
        });
        return f;
    }();
    return folder;
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The paths of the table, read independently of the reader (as far as the
// bytes go).
std::vector<std::string> listedPaths(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> paths;
    if (size < ov::kPakHeaderSize) return paths;
    std::uint32_t count = le32(data + 8);
    std::size_t at = ov::kPakHeaderSize;
    while (count-- > 0 && at + ov::kPakRecordFixedSize <= size) {
        const std::uint32_t length = le32(data + at + 9);
        at += ov::kPakRecordFixedSize;
        if (length > size - at) break;
        paths.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The package set logs every scan on standard output.
    if (std::FILE* null = std::freopen("/dev/null", "w", stdout)) (void)null;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = searchFolder() / "ovpak" / "content.pak";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    ov::ovPakResetForTests();
    ov::scanDir(searchFolder().string());
    const bool opened = ov::ovPakGetCount() == 1;
    for (const std::string& path : listedPaths(data, size)) {
        const bool found = ov::ovPakCanFind(path);
        if (opened && !found) std::abort();
        try {
            const auto bytes = ov::ovPakGetResource(path);
            if (!opened) std::abort();
            (void)bytes;
        } catch (const bind::Exception&) {
            if (opened) std::abort();
        }
    }
    try {
        (void)ov::ovPakGetResource("");
    } catch (const bind::Exception&) {
    }
    ov::ovPakResetForTests();
    return 0;
}

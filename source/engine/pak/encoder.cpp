#include "engine/pak/encoder.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace ov {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFull;
constexpr std::size_t kCopyChunk = 1 << 20;

[[noreturn]] void fail(const std::string& what, int err) {
    throw PakError(what + (err ? ": " + std::string(std::strerror(err)) : std::string()));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void writeAll(int fd, const std::uint8_t* data, std::size_t length, const std::string& path) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write '" + path + "'", errno);
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Closes a descriptor when the scope ends.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Removes the temporary package unless the write completed.
struct TempFile {
    std::string path;
    bool keep = false;
    ~TempFile() {
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

// A random tag for a temporary name: from the kernel's generator, with the
// clock and the process as a fallback when it cannot be read.
std::uint64_t randomTag() {
    std::uint64_t tag = 0;
    if (::getrandom(&tag, sizeof tag, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof tag)) return tag;
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    static std::atomic<std::uint64_t> counter{0};
    return (static_cast<std::uint64_t>(ts.tv_nsec) << 20) ^ static_cast<std::uint64_t>(ts.tv_sec) ^
           (static_cast<std::uint64_t>(::getpid()) << 40) ^ ++counter;
}

// Creates a temporary file of a fresh name beside `outputPath`. The name is
// never one that exists: O_EXCL refuses any existing entry, a symbolic link
// included (it is not followed), so neither a leftover of a killed packer nor
// a packer running at the same time shares the file.
int createTemporary(const std::string& outputPath, TempFile& temp) {
    constexpr int kAttempts = 64;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(randomTag()));
        std::string path = outputPath + "." + tag + ".part";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            temp.path = std::move(path);
            return fd;
        }
        if (errno != EEXIST) fail("cannot create a temporary file for '" + outputPath + "'", errno);
    }
    fail("cannot create a temporary file for '" + outputPath + "'", EEXIST);
}

// A zero byte would cut the message short where it is shown as a C string.
std::string printable(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool ovPakIsValidVirtualPath(std::string_view path) {
    if (path.empty()) return false;
    if (path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (end - start >= NAME_MAX) return false;
        start = end + 1;
    }
    return true;
}

void ovPakWriteToFile(const std::vector<PakEntryBinding>& entries, const std::string& outputPath) {
    if (entries.size() > kMaxU32) throw PakError("too many files for one content package");

    // The table is laid out completely before any blob is written: every size
    // is known from the file system, so each offset is final when written.
    std::vector<std::uint8_t> table;
    table.reserve(kPakHeaderSize + entries.size() * (kPakRecordFixedSize + 32));
    table.insert(table.end(), kPakMagic.begin(), kPakMagic.end());
    putU32(table, static_cast<std::uint32_t>(entries.size()));

    std::uint64_t tableSize = kPakHeaderSize;
    for (const PakEntryBinding& b : entries) {
        if (!ovPakIsValidVirtualPath(b.virtualPath))
            throw PakError("'" + printable(b.virtualPath) + "' is not a valid virtual path");
        tableSize += kPakRecordFixedSize + b.virtualPath.size();
    }

    std::vector<std::uint64_t> sizes(entries.size());
    std::uint64_t cursor = tableSize;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PakEntryBinding& b = entries[i];
        struct stat st {};
        if (::stat(b.filePath.c_str(), &st) != 0) fail("cannot read '" + b.filePath + "'", errno);
        if (!S_ISREG(st.st_mode)) throw PakError("'" + b.filePath + "' is not a regular file");
        sizes[i] = static_cast<std::uint64_t>(st.st_size);
        if (sizes[i] > kMaxU32)
            throw PakError("'" + b.filePath + "' is 4 GiB or larger, too large for a content package");
        if (cursor > kMaxU32 || cursor + sizes[i] > kMaxU32 + 1)
            throw PakError("the content package '" + outputPath + "' would pass 4 GiB at '" + b.filePath + "'");
        table.push_back(b.priority);
        putU32(table, static_cast<std::uint32_t>(cursor));
        putU32(table, static_cast<std::uint32_t>(sizes[i]));
        putU32(table, static_cast<std::uint32_t>(b.virtualPath.size()));
        for (char c : b.virtualPath) table.push_back(static_cast<std::uint8_t>(c == '\\' ? '/' : c));
        cursor += sizes[i];
    }

    TempFile temp;
    Fd out{createTemporary(outputPath, temp)};
    writeAll(out.fd, table.data(), table.size(), temp.path);

    std::vector<std::uint8_t> buffer(kCopyChunk);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PakEntryBinding& b = entries[i];
        Fd in{::open(b.filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
        if (in.fd < 0) fail("cannot open '" + b.filePath + "'", errno);
        std::uint64_t left = sizes[i];
        while (left > 0) {
            ssize_t n = ::read(in.fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kCopyChunk)));
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("cannot read '" + b.filePath + "'", errno);
            }
            if (n == 0) throw PakError("'" + b.filePath + "' became shorter while it was packed");
            writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n), temp.path);
            left -= static_cast<std::uint64_t>(n);
        }
        // The table already promised this length: a file that grew meanwhile
        // is refused rather than packed with a length that does not match.
        std::uint8_t probe;
        ssize_t extra;
        do extra = ::read(in.fd, &probe, 1);
        while (extra < 0 && errno == EINTR);
        if (extra > 0) throw PakError("'" + b.filePath + "' grew while it was packed");
    }
    if (::close(out.fd) != 0) {
        out.fd = -1;
        fail("cannot write '" + temp.path + "'", errno);
    }
    out.fd = -1;
    if (::rename(temp.path.c_str(), outputPath.c_str()) != 0) fail("cannot create '" + outputPath + "'", errno);
    temp.keep = true;
}

std::string ovPakVirtualPathFor(const fs::path& relative) {
    std::string out;
    auto last = std::prev(relative.end());
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        std::string part = it->string();
        if (part.empty()) continue;
        if (it == last) {
            std::size_t dot = part.rfind('.');
            if (dot != std::string::npos && dot != 0) part.resize(dot);
        }
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

std::vector<PakEntryBinding> ovPakCollectFolder(const fs::path& folder, const fs::path& exclude) {
    std::vector<PakEntryBinding> out;
    std::error_code ec;
    fs::path excluded;
    if (!exclude.empty() && fs::exists(exclude, ec)) excluded = fs::canonical(exclude, ec);

    fs::recursive_directory_iterator it(folder, fs::directory_options::none);
    for (; it != fs::recursive_directory_iterator(); ++it) {
        const fs::directory_entry& entry = *it;
        const fs::file_status st = entry.symlink_status();
        if (fs::is_symlink(st)) continue;
        if (fs::is_directory(st)) {
            if (!excluded.empty() && fs::equivalent(entry.path(), excluded, ec)) it.disable_recursion_pending();
            continue;
        }
        if (!fs::is_regular_file(st)) continue;  // no FIFO, device or socket
        PakEntryBinding b;
        b.priority = 0;
        b.virtualPath = ovPakVirtualPathFor(entry.path().lexically_relative(folder));
        b.filePath = entry.path().string();
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace ov

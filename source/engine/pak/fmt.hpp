#pragma once
// The content package file: the magic "ORVPAK_0", an unsigned 32-bit entry
// count, the entry records (priority u8, data offset u32, data length u32,
// path length u32, path bytes) and the data blobs. Little-endian throughout.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/exception.hpp"

namespace ov {

inline constexpr std::string_view kPakMagic = "ORVPAK_0";
inline constexpr std::size_t kPakHeaderSize = 12;       // magic + entry count
inline constexpr std::size_t kPakRecordFixedSize = 13;  // record bytes before the path

// One file to pack.
struct PakEntryBinding {
    std::uint8_t priority = 0;
    std::string virtualPath;
    std::string filePath;
};

// One entry of an opened package.
struct PakEntry {
    std::uint8_t priority = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::string path;
};

class PakError : public bind::Exception {
public:
    using bind::Exception::Exception;
};

// An opened, indexed package. The file stays open for the life of the value.
// Every table field is checked against the file's size when it is opened, so
// a package that opens can serve every entry it lists.
class PakFile {
public:
    explicit PakFile(const std::string& path);
    ~PakFile();
    PakFile(PakFile&& other) noexcept;
    PakFile& operator=(PakFile&& other) noexcept;
    PakFile(const PakFile&) = delete;
    PakFile& operator=(const PakFile&) = delete;

    bool hasResource(std::string_view path) const;
    // Both throw a PakError naming the path when the package lacks it.
    std::uint8_t getPriorityFor(std::string_view path) const;
    std::vector<std::uint8_t> getResource(std::string_view path) const;

    // The entry for a path, or null.
    const PakEntry* find(std::string_view path) const;
    std::size_t entryCount() const { return entries_.size(); }
    const std::string& path() const { return path_; }
    std::uint64_t fileSize() const { return fileSize_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    bool checkMagic();
    void readEntries();
    template <class T>
    T readInt();
    std::string readString(std::uint32_t length);
    void fill(std::size_t need);

    std::string path_;
    int fd_ = -1;
    std::uint64_t fileSize_ = 0;
    std::unordered_map<std::string, PakEntry, Hash, std::equal_to<>> entries_;

    // Read cursor over the table, used only while opening.
    std::vector<std::uint8_t> buf_;
    std::size_t bufPos_ = 0;
    std::uint64_t filePos_ = 0;  // file position of buf_[buf_.size()]
};

}  // namespace ov

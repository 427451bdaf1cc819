/*
 * Opens a content package, indexes its table and reads blobs on request. The constructor does all
 * the parsing: it checks the magic, then reads the records through a buffered cursor that fill()
 * refills and readInt() and readString() consume. That order matters, since each step starts where
 * the last one left the cursor. Afterwards only the descriptor, the size and the entry map are
 * needed, and lookups go through find().
 */
#include "engine/pak/fmt.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov {

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Reads exactly `length` bytes at `offset`, retrying short reads.
bool readFully(int fd, void* dst, std::size_t length, std::uint64_t offset) {
    auto* out = static_cast<std::uint8_t*>(dst);
    while (length > 0) {
        // pread takes an explicit offset and leaves the descriptor's own position alone, so reads
        // do not depend on each other's order.
        ssize_t n = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // End of file is not a system error. Clearing errno lets callers tell it from a failed
            // read and word their message accordingly.
            errno = 0;
            return false;
        }
        out += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

PakFile::PakFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the type check
    // below then refuses it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw PakError("cannot open '" + path + "': " + errnoText(errno));
    struct stat st {};
    const bool statFailed = ::fstat(fd_, &st) != 0;
    if (statFailed || !S_ISREG(st.st_mode)) {
        // A reason exists only when the call failed; errno is stale otherwise.
        const int err = statFailed ? errno : 0;
        ::close(fd_);
        fd_ = -1;
        throw PakError("'" + path + "' is not a regular file" + (err ? ": " + errnoText(err) : std::string()));
    }
    fileSize_ = static_cast<std::uint64_t>(st.st_size);
    // A constructor that throws never gets its destructor run, so the descriptor has to be closed
    // here.
    try {
        if (!checkMagic()) throw PakError("Not a Orvandel PAK file. (Invalid header)");
        readEntries();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    // The table buffer is of no use once the entries are indexed, so its memory is given back.
    buf_.clear();
    buf_.shrink_to_fit();
}

PakFile::~PakFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with fd -1, so its destructor does not close the descriptor now owned here.
// The read cursor is not moved, as it serves only while opening.
PakFile::PakFile(PakFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      fileSize_(other.fileSize_),
      entries_(std::move(other.entries_)) {}

PakFile& PakFile::operator=(PakFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far must be closed before it is overwritten, or it would leak.
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        fileSize_ = other.fileSize_;
        entries_ = std::move(other.entries_);
    }
    return *this;
}

// Makes at least `need` unread bytes available in buf_, or throws when the
// file ends first.
void PakFile::fill(std::size_t need) {
    std::size_t have = buf_.size() - bufPos_;
    if (have >= need) return;
    // Checked before the buffer grows, so a huge length from the table cannot cause a large
    // allocation.
    if (filePos_ + (need - have) > fileSize_) throw PakError("the entry table ends past the end of the file");
    // Dropping the consumed bytes leaves the unread ones at the front, and the end of buf_ still
    // matches filePos_.
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(bufPos_));
    bufPos_ = 0;
    // Reads ahead to save system calls: with 5 bytes unread and 13 needed, 8 are missing, but
    // 65536 are read, or the rest of the file if that is less.
    std::size_t chunk = std::max<std::size_t>(need - have, 64 * 1024);
    chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, fileSize_ - filePos_));
    std::size_t old = buf_.size();
    buf_.resize(old + chunk);
    if (!readFully(fd_, buf_.data() + old, chunk, filePos_))
        throw PakError("cannot read the entry table: " + (errno ? errnoText(errno) : std::string("file ended early")));
    filePos_ += chunk;
}

template <class T>
T PakFile::readInt() {
    fill(sizeof(T));
    T value = 0;
    // Lowest byte first, whatever the host's byte order: 2C 01 00 00 gives 0x2C + (1 << 8) = 300.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(buf_[bufPos_ + i]) << (8 * i));
    bufPos_ += sizeof(T);
    return value;
}

std::string PakFile::readString(std::uint32_t length) {
    fill(length);
    std::string s(reinterpret_cast<const char*>(buf_.data() + bufPos_), length);
    bufPos_ += length;
    return s;
}

bool PakFile::checkMagic() {
    // A file shorter than the magic is reported as a bad header instead of failing inside fill().
    if (fileSize_ < kPakMagic.size()) return false;
    fill(kPakMagic.size());
    bool ok = std::memcmp(buf_.data() + bufPos_, kPakMagic.data(), kPakMagic.size()) == 0;
    bufPos_ += kPakMagic.size();
    return ok;
}

void PakFile::readEntries() {
    // Also keeps the unsigned subtraction below from wrapping for files of 8 to 11 bytes.
    if (fileSize_ < kPakHeaderSize) throw PakError("the file ends before the entry count");
    const std::uint32_t count = readInt<std::uint32_t>();
    // Every record takes at least 13 bytes: a count that cannot fit is refused
    // before anything is allocated for it.
    const std::uint64_t maxRecords = (fileSize_ - kPakHeaderSize) / kPakRecordFixedSize;
    // A file of 100 bytes has room for (100 - 12) / 13 = 6 records at most.
    if (count > maxRecords)
        throw PakError("the entry count " + std::to_string(count) + " does not fit in a file of " +
                       std::to_string(fileSize_) + " bytes");
    // The count is not trusted for memory either: the map grows with the
    // records actually read, each of which the file must hold.
    for (std::uint32_t i = 0; i < count; ++i) {
        PakEntry e;
        e.priority = readInt<std::uint8_t>();
        e.offset = readInt<std::uint32_t>();
        e.length = readInt<std::uint32_t>();
        const std::uint32_t pathLength = readInt<std::uint32_t>();
        // File position of the next unread byte: with filePos_ at 65536 and 500 bytes still
        // unread, it is 65036.
        const std::uint64_t tablePos = filePos_ - (buf_.size() - bufPos_);
        if (pathLength > fileSize_ - tablePos)
            throw PakError("entry " + std::to_string(i) + " has a path of " + std::to_string(pathLength) +
                           " bytes, past the end of the file");
        if (pathLength == 0) throw PakError("entry " + std::to_string(i) + " has an empty path");
        e.path = readString(pathLength);
        // Summed in 64 bits: offset 4294967295 with length 2 would wrap to 1 in 32 bits and pass.
        if (static_cast<std::uint64_t>(e.offset) + e.length > fileSize_)
            throw PakError("entry '" + e.path + "' lies outside the file (offset " + std::to_string(e.offset) +
                           ", length " + std::to_string(e.length) + ", file size " + std::to_string(fileSize_) +
                           ")");
        // A later entry with the same path replaces the earlier one.
        std::string key = e.path;
        entries_.insert_or_assign(std::move(key), std::move(e));
    }
}

const PakEntry* PakFile::find(std::string_view path) const {
    // The transparent hash lets the map be searched by string_view without building a string.
    // Paths must match byte for byte, and the result points into entries_.
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
}

bool PakFile::hasResource(std::string_view path) const { return find(path) != nullptr; }

std::uint8_t PakFile::getPriorityFor(std::string_view path) const {
    const PakEntry* e = find(path);
    if (!e) throw PakError("No resource found at path '" + std::string(path) + "' in '" + path_ + "'");
    return e->priority;
}

std::vector<std::uint8_t> PakFile::getResource(std::string_view path) const {
    const PakEntry* e = find(path);
    if (!e) throw PakError("No resource found at path '" + std::string(path) + "' in '" + path_ + "'");
    // Each call reads the file afresh into a new vector. An empty entry gives an empty vector
    // without any read.
    std::vector<std::uint8_t> out(e->length);
    if (e->length > 0 && !readFully(fd_, out.data(), e->length, e->offset))
        throw PakError("cannot read '" + std::string(path) + "' from '" + path_ +
                       "': " + (errno ? errnoText(errno) : std::string("the file ended early")));
    return out;
}

}  // namespace ov

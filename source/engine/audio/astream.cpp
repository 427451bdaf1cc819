/*
 * Turns encoded audio, from a file or from bytes in memory, into interleaved float samples through
 * one of two decoders behind a common interface. Opening offers the data to libsndfile first and
 * to libopenmpt when that declines, then accepts only mono and stereo. Reads go to the current
 * decoder in frames, while the stream converts between frames and samples and keeps the running
 * position. Going back to the start either seeks or repeats the opening from the kept path or
 * bytes, which replaces the decoder.
 */
#include "engine/audio/astream.hpp"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace ov {

namespace detail {

// One open decoder: delivers interleaved float frames and seeks by frame.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    virtual std::string formatName() const = 0;
    // Returns the frames read, 0 at the end.
    virtual std::int64_t readFrames(float* out, std::int64_t frames) = 0;
    // Returns the frame reached: the end for a frame past it, -1 when the
    // decoder cannot seek at all.
    virtual std::int64_t seekFrame(std::int64_t frame) = 0;
};

}  // namespace detail

namespace {

constexpr const char* kUnrecognized = "Cannot decode stream: unrecognized encoding.";

// libsndfile reading from a byte array the stream keeps alive.
struct MemoryFile {
    const std::uint8_t* data = nullptr;
    sf_count_t size = 0;
    // Stays between 0 and size, because memSeek refuses targets outside that range and memRead
    // stops at the end; the clamp in memRead relies on it.
    sf_count_t offset = 0;
};

sf_count_t memLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    // SEEK_SET counts from 0. With 100 bytes, SEEK_END and -10 give 90, while SEEK_END and +1
    // return -1 and leave the offset unchanged.
    sf_count_t base = whence == SEEK_CUR ? m->offset : whence == SEEK_END ? m->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > m->size) return -1;
    m->offset = target;
    return target;
}

sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    // At offset 90 of 100 bytes, a request for 64 copies 10, and the next request copies nothing
    // and returns 0.
    sf_count_t n = std::clamp<sf_count_t>(count, 0, m->size - m->offset);
    if (n > 0) std::memcpy(ptr, m->data + m->offset, static_cast<std::size_t>(n));
    m->offset += n;
    return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the files are opened with SFM_READ, so it just reports
// that nothing was written.
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memTell(void* user) { return static_cast<MemoryFile*>(user)->offset; }

class SndfileDecoder final : public detail::AudioDecoder {
public:
    // Both return null when libsndfile does not recognise the data.
    static std::unique_ptr<SndfileDecoder> openFile(const std::string& path) {
        auto d = std::unique_ptr<SndfileDecoder>(new SndfileDecoder());
        d->file_ = sf_open(path.c_str(), SFM_READ, &d->info_);
        if (!d->file_) return nullptr;
        return d;
    }

    static std::unique_ptr<SndfileDecoder> openMemory(const std::vector<std::uint8_t>& bytes) {
        auto d = std::unique_ptr<SndfileDecoder>(new SndfileDecoder());
        // Only the pointer is kept, so the vector must outlive this decoder and must not be
        // resized meanwhile.
        d->memory_.data = bytes.data();
        d->memory_.size = static_cast<sf_count_t>(bytes.size());
        SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
        // libsndfile hands the address of memory_ back to every callback, so it has to be a member
        // that lives as long as file_, not a local.
        d->file_ = sf_open_virtual(&io, SFM_READ, &d->info_, &d->memory_);
        if (!d->file_) return nullptr;
        return d;
    }

    ~SndfileDecoder() override {
        // file_ is null when opening failed, since the half-built decoder is destroyed on the
        // early return.
        if (file_) sf_close(file_);
    }

    int channels() const override { return info_.channels; }
    double sampleRate() const override { return info_.samplerate; }

    std::string formatName() const override {
        int major = info_.format & SF_FORMAT_TYPEMASK;
        // An Ogg container can hold several codecs, so the subtype is needed to tell Opus from the
        // rest. The difference matters to canSeek(), which accepts "opus" but not "ogg".
        int sub = info_.format & SF_FORMAT_SUBMASK;
        switch (major) {
            case SF_FORMAT_WAV:
            case SF_FORMAT_WAVEX:
            case SF_FORMAT_RF64:
                return "wav";
            case SF_FORMAT_FLAC:
                return "flac";
            case SF_FORMAT_OGG:
                return sub == SF_FORMAT_OPUS ? "opus" : "ogg";
            case SF_FORMAT_MPEG:
                return "mp3";
            default:
                return "unknown";
        }
    }

    std::int64_t readFrames(float* out, std::int64_t frames) override {
        sf_count_t n = sf_readf_float(file_, out, frames);
        return n > 0 ? n : 0;
    }

    std::int64_t seekFrame(std::int64_t frame) override {
        sf_count_t reached = sf_seek(file_, frame, SEEK_SET);
        // sf_seek refuses a frame past the end and does not move, so the end is sought explicitly.
        // If that fails too, its -1 is passed on.
        return reached >= 0 ? reached : sf_seek(file_, 0, SEEK_END);
    }

private:
    SndfileDecoder() = default;

    SNDFILE* file_ = nullptr;
    // Zeroed because libsndfile expects a cleared format field when it opens a file for reading;
    // it then fills in the rate, channels and format.
    SF_INFO info_{};
    MemoryFile memory_;
};

// Tracker modules rendered by libopenmpt: always stereo, at a fixed rate,
// played once (the song's own loop points do not repeat it).
class OpenmptDecoder final : public detail::AudioDecoder {
public:
    // Used for rendering and also reported as the sample rate; the two must agree or modules would
    // play at the wrong speed and pitch.
    static constexpr int kRate = 48000;

    static std::unique_ptr<OpenmptDecoder> open(const std::vector<std::uint8_t>& bytes) {
        openmpt_module* mod = openmpt_module_create_from_memory2(
            bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
            nullptr, nullptr, nullptr, nullptr);
        if (!mod) return nullptr;
        return std::unique_ptr<OpenmptDecoder>(new OpenmptDecoder(mod));
    }

    ~OpenmptDecoder() override { openmpt_module_destroy(module_); }

    int channels() const override { return 2; }
    double sampleRate() const override { return kRate; }
    std::string formatName() const override { return format_; }

    std::int64_t readFrames(float* out, std::int64_t frames) override {
        // A negative count would become a huge size_t in the cast below.
        if (frames <= 0) return 0;
        return static_cast<std::int64_t>(openmpt_module_read_interleaved_float_stereo(
            module_, kRate, static_cast<std::size_t>(frames), out));
    }

    std::int64_t seekFrame(std::int64_t) override { return -1; }

private:
    explicit OpenmptDecoder(openmpt_module* mod) : module_(mod) {
        const char* type = openmpt_module_get_metadata(module_, "type");
        std::string_view t = type ? type : "";
        // The name is copied into format_ before the library's string is freed, as t only points
        // into it. Other module types still play, but are reported as "unknown".
        format_ = (t == "mod" || t == "xm") ? std::string(t) : "unknown";
        openmpt_free_string(type);
    }

    openmpt_module* module_;
    std::string format_;
};

// Reads a whole file; a file that cannot be read is an error naming it.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        throw AudioStreamException("Cannot open audio file '" + path + "': " +
                                   std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    // errno is saved before fclose, which may overwrite it. The loop above ends on both end of
    // file and error, so ferror has to tell them apart.
    int err = errno;
    std::fclose(f);
    if (failed) {
        throw AudioStreamException("Cannot read audio file '" + path + "': " + std::strerror(err));
    }
    return bytes;
}

}  // namespace

AudioStream::AudioStream(const std::string& path) : fromFile_(true), filePath_(path) { open(); }

AudioStream::AudioStream(std::vector<std::uint8_t> bytes) : sourceBytes_(std::move(bytes)) {
    open();
}

// Defined here, where AudioDecoder is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
AudioStream::~AudioStream() = default;

void AudioStream::open() {
    std::unique_ptr<detail::AudioDecoder> decoder;
    if (fromFile_) {
        // Null also covers a file that cannot be opened at all; readWholeFile then throws with the
        // system's reason.
        decoder = SndfileDecoder::openFile(filePath_);
        // Modules are small: libopenmpt loads them from memory.
        if (!decoder) decoder = OpenmptDecoder::open(readWholeFile(filePath_));
    } else {
        decoder = SndfileDecoder::openMemory(sourceBytes_);
        if (!decoder) decoder = OpenmptDecoder::open(sourceBytes_);
    }
    if (!decoder) throw AudioStreamException(kUnrecognized);
    int ch = decoder->channels();
    if (ch < 1 || ch > 2) {
        throw AudioStreamException("Cannot play a stream of " + std::to_string(ch) +
                                   " channels: only mono and stereo are supported.");
    }
    // Replaced only after every check has passed, so a reopening that throws leaves the previous
    // decoder in place.
    decoder_ = std::move(decoder);
}

std::vector<float> AudioStream::readAllSamples() {
    constexpr int kFrames = 2048;
    // Room for 2048 stereo frames, which is enough because open() rejects more than two channels;
    // mono fills half of it.
    float scratch[kFrames * 2];
    std::vector<float> all;
    std::int64_t n;
    while ((n = readSamples(scratch, kFrames * channels())) > 0) all.insert(all.end(), scratch, scratch + n);
    return all;
}

int AudioStream::channels() { return decoder_->channels(); }

std::int64_t AudioStream::readSamples(std::span<float> buffer) {
    auto count = static_cast<int>(std::min<std::size_t>(buffer.size(), std::numeric_limits<int>::max()));
    return readSamples(buffer.data(), count);
}

std::int64_t AudioStream::readSamples(float* buffer, int count) {
    if (count <= 0) return 0;
    int ch = channels();
    // Division drops an incomplete frame: 5 floats of stereo ask for 2 frames and yield 4 samples.
    // A count smaller than one frame returns 0, just as the end does.
    std::int64_t samples = decoder_->readFrames(buffer, count / ch) * ch;
    position_ += static_cast<std::uint64_t>(samples);
    return samples;
}

void AudioStream::seek(std::uint64_t position) {
    if (!canSeek()) return;
    auto ch = static_cast<std::uint64_t>(channels());
    auto frame = static_cast<std::int64_t>(position / ch);
    // For a stereo stream of 1000 frames, position 5000 asks for frame 2500, reaches 1000 and
    // leaves position_ at 2000.
    std::int64_t reached = decoder_->seekFrame(frame);
    if (reached < 0) return;
    // A position past the end leaves the stream at its end, and tell() says so.
    position_ = reached == frame ? position : static_cast<std::uint64_t>(reached) * ch;
}

// Decided by format name alone, so Ogg Vorbis, modules and unknown formats ignore seek() and are
// reopened by rewind().
bool AudioStream::canSeek() {
    std::string f = fileFormat();
    return f == "wav" || f == "mp3" || f == "flac" || f == "opus";
}

std::uint64_t AudioStream::tell() { return position_; }

// open() lets through one or two channels only, so anything but mono is stereo.
int AudioStream::format() { return channels() == 1 ? kFormatMonoFloat32 : kFormatStereoFloat32; }

std::string AudioStream::fileFormat() { return decoder_->formatName(); }

int AudioStream::samplerate() { return static_cast<int>(decoder_->sampleRate()); }

void AudioStream::rewind() {
    position_ = 0;
    // A seek that fails (an encoding that cannot seek after all, a damaged
    // file) falls back to a new decoder, so the stream always starts over.
    if (canSeek() && decoder_->seekFrame(0) == 0) return;
    // Builds a decoder from the path or from sourceBytes_, which is why the encoded bytes are kept
    // for the stream's whole life.
    open();
}

}  // namespace ov

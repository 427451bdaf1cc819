#include "suvela2d/fmt/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv {

// --- Errors -----------------------------------------------------------------

JsonParseError::JsonParseError(std::string_view reason, std::size_t offset, std::source_location where)
    : JsonException(std::string(reason) + " at byte " + std::to_string(offset), where),
      reason_(reason),
      offset_(offset) {}

void JsonError::raise(std::source_location where) const { throw JsonException(message, where); }

std::string_view jsonKindName(JsonKind kind) {
    switch (kind) {
        case JsonKind::null_: return "null_";
        case JsonKind::true_: return "true_";
        case JsonKind::false_: return "false_";
        case JsonKind::number: return "number";
        case JsonKind::string: return "string";
        case JsonKind::array: return "array";
        case JsonKind::object: return "object";
    }
    return "unknown";
}

namespace {
// The pieces of a message, one after the other.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text += piece;
    return text;
}
}  // namespace

JsonError jsonKindError(std::string_view expected, JsonKind met) {
    return JsonError{joined({"Unexpected JSON value: expected ", expected, ", got ", jsonKindName(met)})};
}

JsonError jsonUnexpectedData(std::string_view typeName, JsonKind met) {
    return JsonError{joined({"Cann't deserialize ", typeName, ". Unexpected data: ", jsonKindName(met)})};
}

namespace {

// Byte classes shared by the writer and the parser.
constexpr std::array<bool, 256> makeTable(bool (*pick)(unsigned)) {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = pick(c);
    return table;
}

// Bytes that a text cannot hold as they are when written.
constexpr auto kWriteEscaped = makeTable([](unsigned c) { return c < 0x20 || c == '"' || c == '\\' || c == 0xFF; });
// Bytes that end the plain run of a string when parsing.
constexpr auto kStringStop = makeTable([](unsigned c) { return c < 0x20 || c == '"' || c == '\\'; });
// Characters of a number token.
constexpr auto kNumberChar = makeTable([](unsigned c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
});

constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

// --- Writer -----------------------------------------------------------------

JsonWriter::JsonWriter(Sink sink) : buffer_(new char[kBufferSize]), sink_(std::move(sink)) { first_.reserve(32); }

JsonWriter::JsonWriter(std::string& out) : buffer_(new char[kBufferSize]), out_(&out) { first_.reserve(32); }

JsonWriter::~JsonWriter() = default;

void JsonWriter::drain() {
    if (used_ == 0) return;
    const std::string_view chunk(buffer_.get(), used_);
    used_ = 0;
    if (out_)
        out_->append(chunk);
    else if (sink_)
        sink_(chunk);
}

void JsonWriter::flush() { drain(); }

void JsonWriter::putRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == kBufferSize) drain();
        const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
        std::memcpy(buffer_.get() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void JsonWriter::key(std::string_view name) {
    separator();
    putText(name);
    putChar(':');
}

void JsonWriter::putText(std::string_view text) {
    putChar('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const auto* run = p;
        while (p < end && !kWriteEscaped[*p]) ++p;
        if (p != run) putRaw(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
        if (p == end) break;
        char* out = reserve(6);
        const unsigned char c = *p++;
        char simple = 0;
        switch (c) {
            case 0x08: simple = 'b'; break;
            case 0x09: simple = 't'; break;
            case 0x0A: simple = 'n'; break;
            case 0x0C: simple = 'f'; break;
            case 0x0D: simple = 'r'; break;
            case '"': simple = '"'; break;
            case '\\': simple = '\\'; break;
            default: break;
        }
        out[0] = '\\';
        if (simple) {
            out[1] = simple;
            used_ += 2;
        } else {
            out[1] = 'u';
            out[2] = '0';
            out[3] = '0';
            out[4] = kHexUpper[c >> 4];
            out[5] = kHexUpper[c & 15];
            used_ += 6;
        }
    }
    putChar('"');
}

void JsonWriter::putTextOrNull(std::string_view text) {
    if (text.empty())
        putNull();
    else
        putText(text);
}

// The shortest digits D that read back as the same float (d digits, the
// value being D * 10^e, p = d + e), laid out by four rules:
//   e >= 0, p <= 6                  D, e zeros, ".0"            (250000.0)
//   e < 0, p > 0, d <= 6 or p <= 6  D with "." after p digits   (123456.7)
//   p <= 0, e >= -6 or p >= -2      "0.", -p zeros, D           (0.000001)
//   otherwise                       d[.ddd]e(+|-)(p-1)           (1e+6, 1e-7)
void JsonWriter::putFinite(float value) {
    char sci[32];
    const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
    // sci is "D0[.D1...]e(+|-)XX": a float's decimal exponent has two digits.
    const char* mark = end - 4;
    const int exponent = ((mark[2] - '0') * 10 + (mark[3] - '0')) * (mark[1] == '-' ? -1 : 1);
    // The digits D: sci[0], then sci[2..mark) when there is a point.
    char digits[12];
    digits[0] = sci[0];
    int d = 1;
    for (const char* c = sci + 2; c < mark; ++c) digits[d++] = *c;
    const int p = exponent + 1;
    const int e = p - d;

    char* const out = reserve(32);
    char* o = out;
    *o = '-';
    o += std::signbit(value);
    auto copy = [&o, &digits](int from, int to) {
        for (int i = from; i < to; ++i) *o++ = digits[i];
    };
    if (e >= 0 && p <= 6) {
        copy(0, d);
        for (int i = 0; i < e; ++i) *o++ = '0';
        *o++ = '.';
        *o++ = '0';
    } else if (e < 0 && p > 0 && (d <= 6 || p <= 6)) {
        copy(0, p);
        *o++ = '.';
        copy(p, d);
    } else if (p <= 0 && (e >= -6 || p >= -2)) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -p; ++i) *o++ = '0';
        copy(0, d);
    } else {
        *o++ = digits[0];
        if (d > 1) {
            *o++ = '.';
            copy(1, d);
        }
        const int shown = p - 1;
        *o++ = 'e';
        *o++ = shown < 0 ? '-' : '+';
        const int magnitude = shown < 0 ? -shown : shown;
        if (magnitude >= 10) *o++ = static_cast<char>('0' + magnitude / 10);
        *o++ = static_cast<char>('0' + magnitude % 10);
    }
    used_ += static_cast<std::size_t>(o - out);
}

void JsonWriter::putNonFinite(float value, bool member) {
    if (std::isnan(value))
        putText(member && std::signbit(value) ? "-nan" : "nan");
    else if (value > 0)
        putText(member ? "inf" : "+inf");
    else
        putText("-inf");
}

void JsonWriter::putBool(bool value) { putRaw(value ? std::string_view("true") : std::string_view("false")); }

void JsonWriter::putInteger(std::int64_t value) {
    char* out = reserve(24);
    used_ += static_cast<std::size_t>(std::to_chars(out, out + 24, value).ptr - out);
}

void JsonWriter::putUnsigned(std::uint64_t value) {
    char* out = reserve(24);
    used_ += static_cast<std::size_t>(std::to_chars(out, out + 24, value).ptr - out);
}

void JsonWriter::putNull() { putRaw("null"); }

void JsonWriter::putNumberToken(std::string_view token) { putRaw(token); }

// --- Parser -----------------------------------------------------------------

namespace {

using detail::JsonEntry;

#if defined(__SSE2__)
// 16 bytes from p.
__m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One bit per byte of v that equals c.
unsigned bytesEqual(__m128i v, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

// 0xFF in each byte of v that is a decimal digit.
__m128i digitBytes(__m128i v) {
    const __m128i nine = _mm_set1_epi8(9);
    return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, _mm_set1_epi8('0')), nine), nine);
}

// One bit per byte of v at most `limit` (unsigned).
unsigned bytesAtMost(__m128i v, unsigned char limit) {
    const __m128i l = _mm_set1_epi8(static_cast<char>(limit));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, l), l)));
}
#endif


constexpr std::uint64_t kMaxSize32 = 0xFFFFFFFFull;

// Fills an entry (a container's `box` is set afterwards) with two stores in
// place of five.
void setScalar(JsonEntry& e, const char* text, std::uint32_t length, JsonKind kind, std::uint8_t quick) {
    e.text = text;
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(offsetof(JsonEntry, length) == 8 && offsetof(JsonEntry, kind) == 12 &&
                      offsetof(JsonEntry, quick) == 13 && sizeof(JsonEntry) == 16);
        const std::uint64_t rest = length | std::uint64_t(static_cast<std::uint8_t>(kind)) << 32 |
                                   std::uint64_t(quick) << 40;
        std::memcpy(reinterpret_cast<unsigned char*>(&e) + 8, &rest, 8);
    } else {
        e.length = length;
        e.kind = kind;
        e.quick = quick;
    }
}

// Without a branch on the sign, which a number list mixes at random.
bool startsNumber(char c) { return (static_cast<unsigned char>(c - '0') <= 9) | (c == '-'); }

class Parser {
public:
    Parser(std::string_view text, detail::JsonTree& tree)
        : begin_(text.data()), end_(text.data() + text.size()), p_(begin_), tree_(tree) {
        // Room for about a value per six bytes of text, within bounds; more
        // is allocated when needed.
        capacity_ = std::min<std::size_t>(text.size() / 6 + 16, (std::size_t(28) << 20) / sizeof(JsonEntry));
        allocate(capacity_);
    }

    // Parses the whole text, then hands the values to the tree.
    void run() {
        parse();
        tree_.entries = std::move(entries_);
        tree_.size = size_;
    }

private:
    struct Frame {
        std::uint32_t index;
        std::uint32_t count;
        const char* open;
        bool object;
    };

    [[noreturn]] void fail(const char* reason, const char* at) const {
        throw JsonParseError(reason, static_cast<std::size_t>(at - begin_));
    }

    // Compact text has no whitespace: one test in the common case.
    void skipWhitespace() {
        if (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ') [[unlikely]]
            skipWhitespaceRun();
    }
    void skipWhitespaceRun() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    JsonEntry& push(JsonKind kind) {
        if (size_ == capacity_) [[unlikely]]
            grow();
        JsonEntry& e = entries_[size_++];
        setScalar(e, nullptr, 0, kind, 0);
        return e;
    }

    void grow() {
        if (capacity_ >= kMaxSize32) fail("object or array serialized size is limited to 2^32-1", p_);
        const std::size_t capacity = std::min<std::size_t>(std::max<std::size_t>(capacity_ * 2, 64), kMaxSize32);
        allocate(capacity);
        capacity_ = capacity;
    }

    void allocate(std::size_t capacity) {
        void* grown = std::realloc(entries_.get(), capacity * sizeof(JsonEntry));
        if (!grown) throw std::bad_alloc();
        (void)entries_.release();
        entries_.reset(static_cast<JsonEntry*>(grown));
    }

    void open(bool object) {
        if (depth_ == JsonDocument::kMaxDepth) fail("nesting depth is limited to 512 levels", p_);
        stack_[depth_++] = Frame{static_cast<std::uint32_t>(size_), 0, p_, object};
        push(object ? JsonKind::object : JsonKind::array).box = {0, 0};
        ++p_;
    }

    void close() {
        const Frame& f = stack_[--depth_];
        if (static_cast<std::uint64_t>(p_ - f.open) + 1 > kMaxSize32)
            fail("object or array serialized size is limited to 2^32-1", f.open);
        JsonEntry& e = entries_[f.index];
        e.box.end = static_cast<std::uint32_t>(size_);
        e.box.count = f.count;
        ++p_;
    }

    void parse();
    void string(bool key);
    void decodeEscaped(const char* quote, const char* first, const char* stop, JsonEntry& entry);
    void key();
    void literal(const char* word, JsonKind kind, const char* endReason, const char* charReason);
    const char* numberEnd(const char* first) const;
    const char* number(const char* first);
    void numberRun(Frame& frame);
    char* allocateDecoded(std::size_t n);

    const char* begin_;
    const char* end_;
    const char* p_;
    detail::JsonTree& tree_;
    Frame stack_[JsonDocument::kMaxDepth];
    std::size_t depth_ = 0;
    char* arena_ = nullptr;
    std::size_t arenaLeft_ = 0;
    std::unique_ptr<JsonEntry[], detail::JsonTree::Free> entries_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

char* Parser::allocateDecoded(std::size_t n) {
    if (n > arenaLeft_) {
        const std::size_t block = std::max<std::size_t>(n, 64 * 1024);
        tree_.decoded.emplace_back(new char[block]);
        arena_ = tree_.decoded.back().get();
        arenaLeft_ = block;
    }
    char* out = arena_;
    arena_ += n;
    arenaLeft_ -= n;
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

unsigned readHex4(const char* p) {
    return static_cast<unsigned>(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
}

// p_ is at the opening quote. Leaves p_ after the closing quote.
void Parser::string(bool isKey) {
    const char* quote = p_;
    const char* first = p_ + 1;
    const char* endReason = isKey ? "unexpected end of object key" : "unexpected end when parsing string";
    const char* q = first;
    // The plain run first: most texts hold no escape.
#if defined(__SSE2__)
    while (end_ - q >= 16) {
        const __m128i bytes = load16(q);
        const unsigned stops = bytesEqual(bytes, '"') | bytesEqual(bytes, '\\') | bytesAtMost(bytes, 0x1F);
        if (stops) {
            q += std::countr_zero(stops);
            break;
        }
        q += 16;
    }
#endif
    while (q < end_ && !kStringStop[static_cast<unsigned char>(*q)]) ++q;
    if (q == end_) fail(endReason, end_);
    JsonEntry& entry = push(JsonKind::string);
    if (*q == '"') {
        entry.text = first;
        if (static_cast<std::uint64_t>(q - first) > kMaxSize32) fail("string size is limited to 2^32-1", quote);
        entry.length = static_cast<std::uint32_t>(q - first);
    } else {
        // Find the end, checking every escape, then decode.
        while (q < end_ && *q != '"') {
            const auto c = static_cast<unsigned char>(*q);
            if (c < 0x20) fail("unexpected character when parsing string", q);
            if (c != '\\') {
                ++q;
                continue;
            }
            if (q + 1 == end_) fail(endReason, end_);
            switch (q[1]) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    q += 2;
                    break;
                case 'u':
                    for (int i = 2; i < 6; ++i) {
                        if (q + i >= end_) fail(endReason, end_);
                        if (hexValue(q[i]) < 0) fail("unexpected character when parsing string", q + i);
                    }
                    q += 6;
                    break;
                default:
                    fail("unexpected character when parsing string", q + 1);
            }
        }
        if (q == end_) fail(endReason, end_);
        decodeEscaped(quote, first, q, entry);
    }
    if (isKey && entry.length > 255) fail("key length is limited to 255 characters", quote);
    p_ = q + 1;
}

// Resolves the escapes of [first, stop), already checked for their form.
void Parser::decodeEscaped(const char* quote, const char* first, const char* stop, JsonEntry& entry) {
    const std::size_t raw = static_cast<std::size_t>(stop - first);
    char* out = allocateDecoded(raw);  // a decoded text is never longer than its source
    char* o = out;
    for (const char* q = first; q < stop;) {
        if (*q != '\\') {
            *o++ = *q++;
            continue;
        }
        const char kind = q[1];
        if (kind != 'u') {
            switch (kind) {
                case 'b': *o++ = '\b'; break;
                case 'f': *o++ = '\f'; break;
                case 'n': *o++ = '\n'; break;
                case 'r': *o++ = '\r'; break;
                case 't': *o++ = '\t'; break;
                default: *o++ = kind; break;  // " \ /
            }
            q += 2;
            continue;
        }
        const char* escape = q;
        std::uint32_t cp = readHex4(q + 2);
        q += 6;
        if (cp >= 0xDC00 && cp <= 0xDFFF) fail("invalid UTF value", escape);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (stop - q < 6 || q[0] != '\\' || q[1] != 'u') fail("invalid UTF-16 trail surrogate", q);
            const std::uint32_t trail = readHex4(q + 2);
            if (trail < 0xDC00 || trail > 0xDFFF) fail("invalid UTF-16 trail surrogate", q);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (trail - 0xDC00);
            q += 6;
        }
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | cp >> 6);
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | cp >> 12);
            *o++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | cp >> 18);
            *o++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    if (static_cast<std::uint64_t>(o - out) > kMaxSize32) fail("string size is limited to 2^32-1", quote);
    entry.text = out;
    entry.length = static_cast<std::uint32_t>(o - out);
}

// p_ is where a key must begin; leaves p_ where its value must begin.
void Parser::key() {
    if (*p_ != '"') fail("expected '\"' when start parsing object key", p_);
    string(true);
    skipWhitespace();
    if (p_ == end_) fail("unexpected end after object key", end_);
    if (*p_ != ':') fail("unexpected character after key", p_);
    ++p_;
}

void Parser::literal(const char* word, JsonKind kind, const char* endReason, const char* charReason) {
    const std::size_t n = std::strlen(word);
    for (std::size_t i = 1; i < n; ++i) {
        if (p_ + i >= end_) fail(endReason, end_);
        if (p_[i] != word[i]) fail(charReason, p_ + i);
    }
    push(kind);
    p_ += n;
}

// Number tokens. The parser only finds where each token ends; whether it is
// a plain decimal, and its value, are judged when it is read. A token that
// ends at least sixteen bytes into the text is marked `quick`: its reads may
// load the sixteen bytes that end with it at once.

#if defined(__SSE2__)
// One bit per byte of v that is a number character.
unsigned numberChars(__m128i v) {
    // "+" to "9", but for "," and "/"; then "e" and "E".
    const __m128i span = _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, _mm_set1_epi8('+')), _mm_set1_epi8(14)),
                                        _mm_set1_epi8(14));
    const __m128i gaps = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('/')));
    const __m128i exponents = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(gaps, span), exponents)));
}

// The length of the number token at `first` when it ends within 16 readable
// bytes; 16 otherwise.
[[gnu::always_inline]] inline unsigned quickNumberEnd(const char* first) {
    return static_cast<unsigned>(std::countr_zero(~numberChars(load16(first)) | 0x10000));
}
#endif

// The end of the number token at `first` (a digit or "-"; the token is the
// longest run of number characters) before `end`.
[[gnu::always_inline]] inline const char* scanNumber(const char* first, const char* end) {
    const char* q = first + 1;
#if defined(__SSE2__)
    if (end - first >= 16) [[likely]] {
        const unsigned n = quickNumberEnd(first);
        if (n < 16) [[likely]]
            return first + n;
        q = first + 16;
    }
#endif
    while (q < end && kNumberChar[static_cast<unsigned char>(*q)]) ++q;
    return q;
}

// Whether a token that ends at `end` is quick (see above).
std::uint8_t quickToken(const char* begin, const char* end) { return end - begin >= 16 ? 1 : 0; }

// The end of the number token at `first` (a digit or "-"), which must be at
// most 255 characters long.
[[gnu::always_inline]] inline const char* Parser::numberEnd(const char* first) const {
    const char* q = scanNumber(first, end_);
    if (q - first > 255) [[unlikely]]
        fail("number length is limited to 255 characters", first);
    return q;
}

// A number token at `first`; returns its end.
const char* Parser::number(const char* first) {
    const char* q = numberEnd(first);
    setScalar(push(JsonKind::number), first, static_cast<std::uint32_t>(q - first), JsonKind::number,
              quickToken(begin_, q));
    return q;
}

#if defined(__SSE2__)
// The classes of 64 bytes of text as bit masks, one bit per byte in text order.
struct ByteClasses {
    std::uint64_t number;    // number characters
    std::uint64_t starters;  // the characters a number may start with: digits and "-"
    std::uint64_t commas;
};

[[gnu::always_inline]] inline void classify16(const char* p, int shift, ByteClasses& c) {
    const __m128i v = load16(p);
    const __m128i starters = _mm_or_si128(digitBytes(v), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    c.number |= std::uint64_t(numberChars(v)) << shift;
    c.starters |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(starters))) << shift;
    c.commas |= std::uint64_t(bytesEqual(v, ',')) << shift;
}

// Takes the whole number tokens of the 64 bytes at p, which starts one, as
// long as a "," and the start of another token follow each: found from the
// bit masks of the bytes' classes rather than one after the other, so that
// the start of a token does not wait for the end of the last one to be found.
// Leaves p after the last token taken and adds the commas passed to `count`;
// false when not even the first token ends within the bytes. Needs 66
// readable bytes at p (for the test after the last token) and room for 32
// entries.
[[gnu::always_inline]] inline bool numberBlock(const char*& p, const char* begin, JsonEntry* entries,
                                               std::size_t& size, std::uint32_t& count) {
    ByteClasses c{0, 0, 0};
    classify16(p, 0, c);
    classify16(p + 16, 16, c);
    classify16(p + 32, 32, c);
    classify16(p + 48, 48, c);
    // The tokens are the runs of number characters up to the first byte that
    // is none of them nor a ",", or the first "," that no token start follows
    // (the last byte's comma included), whichever comes first.
    const std::uint64_t badCommas = c.commas & ~(c.starters >> 1);
    const std::uint64_t stop = ~(c.number | c.commas) | badCommas;
    const unsigned limit = static_cast<unsigned>(std::countr_zero(stop | std::uint64_t(1) << 63));
    const std::uint64_t number = c.number & ((std::uint64_t(1) << limit) - 1);
    std::uint64_t starts = number & ~(number << 1);
    std::uint64_t ends = number & ~(number >> 1);
    // A number character at the limit (only the last byte can hold one) may
    // continue the token before it: that token is left for later.
    ends &= ~((c.number >> limit & 1) << (limit - 1));
    if (!ends) return false;
    // Every token of the block is quick when a token of one byte at its start
    // would be.
    const std::uint8_t allQuick = quickToken(begin, p + 1);
    unsigned last = 0;
    --count;
    do {
        const unsigned s = static_cast<unsigned>(std::countr_zero(starts));
        last = static_cast<unsigned>(std::countr_zero(ends));
        starts &= starts - 1;
        ends &= ends - 1;
        setScalar(entries[size++], p + s, last - s + 1, JsonKind::number, allQuick | quickToken(begin, p + last + 1));
        ++count;
    } while (ends);
    p += last + 1;
    return true;
}
#endif

// Number lists are most of a puppet: p_ is at an element that starts a number;
// takes it and every further element that is a number right after a ",". The
// loop keeps its state in locals: the byte stores into the entries could
// otherwise alias the parser's members and force their reloads. Past the
// first few tokens of a list (short lists, such as vectors, end before this
// pays off) it takes them by blocks where it can.
[[gnu::noinline]] void Parser::numberRun(Frame& frame) {
    const char* const begin = begin_;
    const char* const end = end_;
    const char* p = p_;
    std::uint32_t count = frame.count;
    JsonEntry* entries = entries_.get();
    std::size_t size = size_;
    std::size_t capacity = capacity_;
    unsigned taken = 0;
    for (;;) {
#if defined(__SSE2__)
        const bool block = taken >= 4 && end - p >= 66 && capacity - size >= 32 &&
                           numberBlock(p, begin, entries, size, count);
#else
        const bool block = false;
#endif
        if (!block) {
            const char* const q = numberEnd(p);
            if (size == capacity) [[unlikely]] {
                p_ = p;
                size_ = size;
                grow();
                entries = entries_.get();
                capacity = capacity_;
            }
            setScalar(entries[size++], p, static_cast<std::uint32_t>(q - p), JsonKind::number, quickToken(begin, q));
            p = q;
            ++taken;
        }
        if (end - p < 2 || p[0] != ',' || !startsNumber(p[1])) break;
        ++p;
        ++count;
    }
    size_ = size;
    frame.count = count;
    p_ = p;
}

void Parser::parse() {
    for (;;) {
        // A value must begin here.
        skipWhitespace();
        if (p_ == end_) fail("unexpected end when start parsing JSON value", end_);
        bool descended = false;
        switch (*p_) {
            case '{':
            case '[': {
                const bool object = *p_ == '{';
                open(object);
                skipWhitespace();
                if (p_ == end_)
                    fail(object ? "unexpected end of input data after '{'" : "unexpected end of input data after '['",
                         end_);
                if (*p_ == (object ? '}' : ']')) {
                    close();
                } else {
                    Frame& f = stack_[depth_ - 1];
                    f.count = 1;
                    if (object)
                        key();
                    else if (startsNumber(*p_)) {
                        numberRun(f);  // a number list, such as a vector: its elements at once
                        break;
                    }
                    descended = true;
                }
                break;
            }
            case '"': string(false); break;
            case 't':
                literal("true", JsonKind::true_, "unexpected end when parsing 'true'",
                        "unexpected character when parsing 'true'");
                break;
            case 'f':
                literal("false", JsonKind::false_, "unexpected end when parsing 'false'",
                        "unexpected character when parsing 'false'");
                break;
            case 'n':
                literal("null", JsonKind::null_, "unexpected end when parsing 'null'",
                        "unexpected character when parsing 'null'");
                break;
            case '-': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                p_ = number(p_);
                break;
            default:
                fail("unexpected character when start parsing JSON value", p_);
        }
        if (descended) continue;

        // A value ended: continue or close the containers around it.
        for (;;) {
            if (depth_ == 0) {
                skipWhitespace();
                if (p_ != end_) fail("unexpected character after the root value", p_);
                return;
            }
            Frame& f = stack_[depth_ - 1];
            skipWhitespace();
            if (p_ == end_) fail(f.object ? "unexpected end when parsing object" : "unexpected end when parsing array", end_);
            if (*p_ == ',') {
                ++p_;
                ++f.count;
                if (f.object) {
                    skipWhitespace();
                    if (p_ == end_) fail("unexpected end when parsing object", end_);
                    key();
                } else if (p_ < end_ && startsNumber(*p_)) {
                    numberRun(f);  // the elements of a number list
                    continue;
                }
                break;
            }
            if (*p_ == (f.object ? '}' : ']')) {
                close();
                continue;
            }
            fail(f.object ? "expected ',' or `}` when parsing object" : "expected ',' or `]` when parsing array", p_);
        }
    }
}

}  // namespace

JsonDocument JsonDocument::parse(std::string_view text) {
    JsonDocument document;
    document.tree_ = std::make_unique<detail::JsonTree>();
    Parser(text, *document.tree_).run();
    return document;
}

// --- Number conversion ------------------------------------------------------

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kPow10Negative[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                     1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                     1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

// The float nearest to mantissa * 10^exponent (mantissa <= 2^53, |exponent|
// <= 22) from double arithmetic, or false when that cannot decide. A product
// with an exact power of ten is the correctly rounded double; one with the
// nearest double to a negative power lies within two units of the last place.
// Either way the float rounding of the double is the true one unless the
// double lies that close to a point halfway between two floats.
bool scaleToFloat(std::uint64_t mantissa, int exponent, float& out) {
    double value;
    std::uint64_t margin;
    if (exponent >= 0) {
        value = static_cast<double>(mantissa) * kPow10[exponent];
        margin = 0;
    } else {
        value = static_cast<double>(mantissa) * kPow10Negative[-exponent];
        margin = 4;
    }
    // The bits below a float's precision; 1 followed by zeros is the halfway point.
    const std::uint64_t low = std::bit_cast<std::uint64_t>(value) & 0x1FFFFFFF;
    const std::uint64_t distance = low > 0x10000000 ? low - 0x10000000 : 0x10000000 - low;
    if (distance <= margin) return false;
    out = static_cast<float>(value);
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number text: optional sign; digits that "_" may separate; an optional
// fraction whose "." may stand first or last; an optional exponent after e,
// E, d or D with an optional sign. The nearest float, or false when the text
// is not of this form.
bool parseFloatText(std::string_view text, float& out) {
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

    std::uint64_t mantissa = 0;  // the first 19 significant digits
    int significant = 0;
    bool truncated = false;
    bool anyDigit = false;
    std::int64_t exponent = 0;  // decimal exponent of the mantissa's last digit

    auto digits = [&](bool fraction) {
        bool previousDigit = false;
        while (i < n) {
            const char c = s[i];
            if (isDigit(c)) {
                anyDigit = true;
                previousDigit = true;
                if (mantissa == 0 && c == '0') {
                    if (fraction) --exponent;
                } else if (significant < 19) {
                    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
                    ++significant;
                    if (fraction) --exponent;
                } else {
                    truncated = truncated || c != '0';
                    if (!fraction) ++exponent;
                }
                ++i;
            } else if (c == '_') {
                if (!previousDigit || i + 1 >= n || !isDigit(s[i + 1])) return false;
                previousDigit = false;
                ++i;
            } else {
                break;
            }
        }
        return true;
    };

    if (!digits(false)) return false;
    if (i < n && s[i] == '.') {
        ++i;
        if (!digits(true)) return false;
    }
    if (!anyDigit) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
        if (i == n || !isDigit(s[i])) return false;
        std::int64_t value = 0;
        for (; i < n && isDigit(s[i]); ++i)
            if (value < 1000000) value = value * 10 + (s[i] - '0');
        exponent += negativeExponent ? -value : value;
    }
    if (i != n) return false;

    if (mantissa == 0) {
        out = negative ? -0.0f : 0.0f;
        return true;
    }
    float f;
    if (!truncated && mantissa <= (std::uint64_t(1) << 53) && exponent >= -22 && exponent <= 22 &&
        scaleToFloat(mantissa, static_cast<int>(exponent), f)) {
        out = negative ? -f : f;
        return true;
    }
    // Slow path: the plain form of the text, converted exactly.
    std::string plain;
    plain.reserve(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
        const char c = s[k];
        if (c == '_' || (c == '+' && k == 0)) continue;
        plain += (c == 'd' || c == 'D') ? 'e' : c;
    }
    float value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (result.ptr != plain.data() + plain.size()) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the float range: infinity when large, zero when tiny.
        const bool large = exponent + significant - 1 > 0;
        value = large ? std::numeric_limits<float>::infinity() : 0.0f;
        if (negative) value = -value;
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = value;
    return true;
}

#if defined(__SSE2__)
// 16 bytes of 0 and then 16 of 0xFF: a window into it masks a vector's first
// or last bytes.
alignas(32) constexpr unsigned char kZerosThenOnes[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__m128i window(std::size_t offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kZerosThenOnes + offset));
}
#endif

}  // namespace

// A number token marked quick: when it is a plain decimal, [-]digits[.digits]
// of at most 15 characters, its digits are gathered in one vector (the token
// right-aligned, the point closed up) and turned into the mantissa at once;
// at most 15 digits, so the mantissa is exact in a double. False (target
// unchanged) for any other token, and when the quick rounding cannot decide.
// A leaf: it is called for nearly every number of a document.
bool detail::readQuickFloat(const JsonEntry& e, float& out) noexcept {
#if defined(__SSE2__)
    const unsigned length = e.length;
    if (length > 15) [[unlikely]]
        return false;
    const __m128i bytes = load16(e.text + length - 16);  // the token in the last `length` bytes
    const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i isDigit = digitBytes(bytes);
    const unsigned token = (0xFFFFu << (16 - length)) & 0xFFFFu;
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(isDigit)) & token;
    const unsigned points = bytesEqual(bytes, '.') & token;
    const unsigned negative = e.text[0] == '-' ? 1u : 0u;
    // Digits after an optional "-", with at most one point among them.
    if ((digits | points | negative << (16 - length)) != token || (points & (points - 1)) != 0 || digits == 0)
        return false;
    // The point's byte (-1 for none) and the digits after it.
    const int point = points ? std::countr_zero(points) : -1;
    const unsigned fraction = points ? static_cast<unsigned>(15 - point) : 0;
    // The digits' values, with the point, the sign and the bytes before the
    // token as zeros; then the digits before the point moved one byte on,
    // over it, so that the digits stand right-aligned without a gap.
    const __m128i d = _mm_and_si128(values, _mm_and_si128(isDigit, window(length)));
    const __m128i after = window(static_cast<std::size_t>(15 - point));  // the bytes after the point
    const __m128i joined = _mm_or_si128(_mm_andnot_si128(after, _mm_slli_si128(d, 1)), _mm_and_si128(after, d));
    // 16 digits to two numbers of eight.
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(joined, zero), _mm_set1_epi32(0x0001000A)),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(joined, zero), _mm_set1_epi32(0x0001000A)));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(0x00012710));
    const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(eights));
    const auto low8 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
    const std::uint64_t mantissa = std::uint64_t(high) * 100000000 + low8;
    // mantissa * 10^-fraction: exact for an integer; otherwise within two
    // units of the last place, so its float rounding is the true one unless it
    // lies that close to a point halfway between two floats.
    const double value = static_cast<double>(static_cast<std::int64_t>(mantissa)) * kPow10Negative[fraction];
    const std::uint64_t low = std::bit_cast<std::uint64_t>(value) & 0x1FFFFFFF;
    const std::uint64_t distance = low > 0x10000000 ? low - 0x10000000 : 0x10000000 - low;
    if (distance <= 4 && fraction != 0) [[unlikely]]
        return false;
    // The sign without a branch: signs of a number list are anyone's guess.
    out = std::bit_cast<float>(std::bit_cast<std::uint32_t>(static_cast<float>(value)) | negative << 31);
    return true;
#else
    (void)e;
    (void)out;
    return false;
#endif
}

namespace {

enum class IntegerParse { ok, failed, remaining };

// Decimal digits with an optional leading "-" (when `allowMinus`), at most
// `limit` in magnitude (limit + 1 for negatives when allowed).
IntegerParse parseInteger(std::string_view text, bool allowMinus, std::uint64_t limit, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (allowMinus && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size() || !isDigit(text[i])) return IntegerParse::failed;
    const std::uint64_t bound = negative ? limit + 1 : limit;
    std::uint64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        if (value <= bound) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > bound) return IntegerParse::failed;
    if (i != text.size()) return IntegerParse::remaining;
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return IntegerParse::ok;
}

template <class T>
JsonResult readIntegerNode(const detail::JsonEntry& e, const char* typeName, T& out) {
    if (e.kind != JsonKind::number) return jsonKindError("number", e.kind);
    std::int64_t value = 0;
    switch (parseInteger(std::string_view(e.text, e.length), std::is_signed_v<T>, std::numeric_limits<T>::max(), value)) {
        case IntegerParse::ok: out = static_cast<T>(value); return std::nullopt;
        case IntegerParse::failed: return JsonError{std::string("fromString failed to parse ") + typeName};
        case IntegerParse::remaining:
            return JsonError{std::string("fromString: remaining input is not empty after parsing ") + typeName};
    }
    return std::nullopt;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

}  // namespace

// --- Reading ------------------------------------------------------------------

void detail::throwEmptyValue() { throw JsonException("JSON value is empty"); }

JsonNode JsonNode::get(std::string_view key) const {
    if (!entries_) return {};
    const detail::JsonEntry& object = entry();
    if (object.kind != JsonKind::object) return {};
    for (std::uint32_t i = index_ + 1; i < object.box.end; i = detail::nextSibling(entries_, i + 1)) {
        const detail::JsonEntry& k = entries_[i];
        if (k.length == key.size() && std::memcmp(k.text, key.data(), key.size()) == 0) return JsonNode(entries_, i + 1);
    }
    return {};
}

std::size_t JsonNode::size() const {
    if (!entries_) return 0;
    const detail::JsonEntry& e = entry();
    return (e.kind == JsonKind::array || e.kind == JsonKind::object) ? e.box.count : 0;
}

std::string_view JsonNode::token() const {
    if (!entries_) return {};
    const detail::JsonEntry& e = entry();
    return (e.kind == JsonKind::number || e.kind == JsonKind::string) ? std::string_view(e.text, e.length)
                                                                      : std::string_view();
}

// readFloat of everything but a number token that the quick conversion takes.
JsonResult JsonNode::readFloatSlow(float& out) const {
    const detail::JsonEntry& e = entry();
    if (e.kind == JsonKind::number) {
        if (!parseFloatText(std::string_view(e.text, e.length), out)) return JsonError{"fromString failed to parse float"};
        return std::nullopt;
    }
    if (e.kind == JsonKind::null_) {
        out = std::numeric_limits<float>::quiet_NaN();
        return std::nullopt;
    }
    if (e.kind != JsonKind::string) return jsonKindError("number", e.kind);
    const std::string_view text(e.text, e.length);
    if (isOneOf(text, {"inf", "Inf", "INF", "+inf", "+Inf", "+INF"})) {
        out = std::numeric_limits<float>::infinity();
        return std::nullopt;
    }
    if (isOneOf(text, {"-inf", "-Inf", "-INF"})) {
        out = -std::numeric_limits<float>::infinity();
        return std::nullopt;
    }
    const std::string_view bare = text.size() == 4 && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    if (isOneOf(bare, {"nan", "NaN", "NAN"})) {
        out = std::numeric_limits<float>::quiet_NaN();
        return std::nullopt;
    }
    if (!parseFloatText(text, out)) return JsonError{"fromString failed to parse float"};
    return std::nullopt;
}

JsonResult JsonNode::readBool(bool& out) const {
    const detail::JsonEntry& e = present();
    if (e.kind == JsonKind::true_ || e.kind == JsonKind::false_) {
        out = e.kind == JsonKind::true_;
        return std::nullopt;
    }
    return jsonKindError("boolean", e.kind);
}

JsonResult JsonNode::readInt(std::int32_t& out) const { return readIntegerNode(present(), "int", out); }

JsonResult JsonNode::readUnsigned(std::uint32_t& out) const { return readIntegerNode(present(), "uint", out); }

JsonResult JsonNode::readUshort(std::uint16_t& out) const { return readIntegerNode(present(), "ushort", out); }

JsonResult JsonNode::readText(std::string& out) const {
    const detail::JsonEntry& e = present();
    if (e.kind == JsonKind::string) {
        out.assign(e.text, e.length);
        return std::nullopt;
    }
    if (e.kind == JsonKind::null_) {
        out.clear();
        return std::nullopt;
    }
    return jsonKindError("string", e.kind);
}

JsonResult detail::readRecord(const JsonNode& value, std::string_view typeName, std::span<const JsonField> fields,
                              JsonFieldReader reader, void* context) {
    const JsonKind kind = value.kind();
    if (kind != JsonKind::object) return jsonUnexpectedData(typeName, kind);
    if (fields.size() > 64) throw JsonException("A JSON record reader takes at most 64 fields");
    std::uint64_t seen = 0;
    for (const JsonMember member : value.members()) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (fields[f].key != member.key) continue;
            const std::uint64_t bit = std::uint64_t(1) << f;
            if (seen & bit) {
                return JsonError{joined({"Invalid JSON record: multiple keys for member '", fields[f].member, "' in ",
                                         typeName, " are not allowed."})};
            }
            seen |= bit;
            if (auto error = reader(context, f, member.value)) return error;
            break;
        }
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].required && !(seen & (std::uint64_t(1) << f))) {
            return JsonError{joined({"Invalid JSON record: non-optional member '", fields[f].member, "' in ", typeName,
                                     " is missing."})};
        }
    }
    return std::nullopt;
}

void writeValue(JsonWriter& writer, const JsonNode& value) {
    switch (value.kind()) {
        case JsonKind::null_: writer.putNull(); break;
        case JsonKind::true_: writer.putBool(true); break;
        case JsonKind::false_: writer.putBool(false); break;
        case JsonKind::number: writer.putNumberToken(value.token()); break;
        case JsonKind::string: writer.putText(value.token()); break;
        case JsonKind::array:
            writer.beginArray();
            for (const JsonNode element : value.elements()) {
                writer.nextElement();
                writeValue(writer, element);
            }
            writer.endArray();
            break;
        case JsonKind::object:
            writer.beginObject();
            for (const JsonMember member : value.members()) {
                writer.key(member.key);
                writeValue(writer, member.value);
            }
            writer.endObject();
            break;
    }
}

}  // namespace sv

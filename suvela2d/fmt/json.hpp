// The JSON layer of the puppet file format: a streaming writer of compact
// text, a parser into a read-only tree, the typed reads every record uses,
// and the generic vector, list, map and record reads and writes.
//
// HOW A RECORD'S READER REPORTS A FAILURE (every record of the library
// follows this rule):
//
//  1. A record reads itself with
//         JsonResult deserializeFromJson(const JsonNode& value);
//     and writes itself with
//         void serialize(JsonWriter& writer) const;
//     `JsonResult` is std::optional<JsonError>: std::nullopt is success, a
//     JsonError carries the message of the first failure. Typed reads
//     (readFloat, readBool, ...) and the generic list, map and record reads
//     return their failures the same way, and leave their target unchanged
//     (a list or map read keeps what it read up to the failing element).
//     A record that must fail passes the error on (`if (auto e = ...) return e;`);
//     a record that ignores a member's failure says so with a `(void)` cast
//     (the reads are [[nodiscard]]).
//     Readers that can never fail (vectors, mesh data) return void.
//
//  2. Three failures are thrown as JsonException and are never returned:
//       - a typed read (or kind()) of an absent value, i.e. a missing key read
//         without an isEmpty() guard ("JSON value is empty");
//       - a text that names no member of an enumeration ("Unable to
//         deserialize string '...");
//       - a text that does not parse (JsonParseError, with the byte offset).
//     They pass through every record reader unchanged and end the reading of
//     the whole document. Record readers never catch them.
//
//  3. The loaders turn a returned error into an exception with
//     throwIfError(result) (or JsonError::raise()), so a caller of a loader
//     only ever sees exceptions.
//
// Lifetime: a JsonDocument refers into the text it was parsed from (tokens
// and texts without escapes are views of it); the text must outlive the
// document and every JsonNode taken from it. Records copy what they keep.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bind/exception.hpp"
#include "svmath/linalg.hpp"

namespace sv {

// --- Errors -----------------------------------------------------------------

// A failure that ends the reading of a whole document (see rule 2 above), and
// the exception the loaders raise for a returned JsonError.
class JsonException : public bind::Exception {
public:
    using bind::Exception::Exception;
};

// A text that does not parse: the parser's message and the byte offset at
// which parsing stopped. what() is "<reason> at byte <offset>".
class JsonParseError : public JsonException {
public:
    JsonParseError(std::string_view reason, std::size_t offset,
                   std::source_location where = std::source_location::current());
    const std::string& reason() const noexcept { return reason_; }
    std::size_t offset() const noexcept { return offset_; }

private:
    std::string reason_;
    std::size_t offset_;
};

// A returned reading failure (rule 1 above).
struct JsonError {
    std::string message;

    [[noreturn]] void raise(std::source_location where = std::source_location::current()) const;
    bool operator==(const JsonError&) const = default;
};

using JsonResult = std::optional<JsonError>;

// Throws the error a reader returned, if any.
inline void throwIfError(const JsonResult& result,
                         std::source_location where = std::source_location::current()) {
    if (result) result->raise(where);
}

// --- Writer -----------------------------------------------------------------

// Writes one document as compact text (no spaces or line breaks) into a sink,
// collecting it in a buffer of kBufferSize bytes that is handed to the sink
// whenever it fills up and at flush(). The writer adds no separators of its
// own between array elements: the caller calls nextElement() before each
// element; key() writes the separator between members itself. Writing never
// fails. Call flush() once after the root value.
class JsonWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    static constexpr std::size_t kBufferSize = 16384;

    explicit JsonWriter(Sink sink);
    // Appends to `out`, which must outlive the writer.
    explicit JsonWriter(std::string& out);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();

    void beginObject();
    void endObject();
    // "," unless this is the first member of the object, the name as a JSON
    // string (escaped like a text) and ":".
    void key(std::string_view name);
    void beginArray();
    void endArray();
    // "," before every element of the current array but the first.
    void nextElement();

    void putText(std::string_view text);
    // null for an empty text, otherwise as putText.
    void putTextOrNull(std::string_view text);
    // Floats in their shortest round-trip digits; non-finite values as the
    // strings "+inf", "-inf", "nan".
    void putFloat(float value);
    // As putFloat, but non-finite values as "inf", "-inf", "nan", "-nan".
    void putFloatMember(float value);
    void putBool(bool value);
    void putInteger(std::int64_t value);
    void putUnsigned(std::uint64_t value);
    void putNull();
    // A number token written as it is (used to copy a parsed value back out).
    void putNumberToken(std::string_view token);

    void flush();

private:
    // Room for n bytes (at most kBufferSize) at the end of the buffer.
    char* reserve(std::size_t n) {
        if (kBufferSize - used_ < n) [[unlikely]]
            drain();
        return buffer_.get() + used_;
    }
    void putChar(char c) {
        *reserve(1) = c;
        ++used_;
    }
    void open(char c) {
        putChar(c);
        first_.push_back(1);
    }
    void close(char c) {
        putChar(c);
        if (!first_.empty()) first_.pop_back();
    }
    void separator() {
        if (first_.empty()) return;
        if (first_.back())
            first_.back() = 0;
        else
            putChar(',');
    }
    void drain();
    void putRaw(std::string_view bytes);
    void putFinite(float value);
    void putNonFinite(float value, bool member);

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::string* out_ = nullptr;
    Sink sink_;
    std::vector<std::uint8_t> first_;  // per open object/array: next item is the first
};

inline void JsonWriter::beginObject() { open('{'); }
inline void JsonWriter::endObject() { close('}'); }
inline void JsonWriter::beginArray() { open('['); }
inline void JsonWriter::endArray() { close(']'); }
inline void JsonWriter::nextElement() { separator(); }
inline void JsonWriter::putFloat(float value) {
    if (std::isfinite(value)) [[likely]]
        putFinite(value);
    else
        putNonFinite(value, false);
}
inline void JsonWriter::putFloatMember(float value) {
    if (std::isfinite(value)) [[likely]]
        putFinite(value);
    else
        putNonFinite(value, true);
}

// --- Parsed tree ------------------------------------------------------------

// The kinds of a parsed value, by the names the error texts use.
enum class JsonKind : std::uint8_t { null_, true_, false_, number, string, array, object };

// "null_", "true_", "false_", "number", "string", "array", "object".
std::string_view jsonKindName(JsonKind kind);

namespace detail {

// One value of the tree, in document order (a container is followed by its
// whole subtree; an object's children alternate key and value).
struct JsonEntry {
    union {
        const char* text;  // scalars and keys: the token or the (decoded) text
        struct {
            std::uint32_t end;    // containers: index one past the subtree
            std::uint32_t count;  // containers: elements or members
        } box;
    };
    std::uint32_t length;  // scalars and keys: bytes of `text`
    JsonKind kind;
    // Numbers: 1 when the token ends at least sixteen bytes into the text, so
    // that a read may load the sixteen bytes that end with it at once; else
    // 0, as for every other value.
    std::uint8_t quick;
    std::uint16_t spare;
};
static_assert(sizeof(JsonEntry) == 16);

// The float of a number token marked quick, when it is a plain decimal whose
// rounding the quick conversion can decide (out is set); false otherwise (out
// is unchanged).
bool readQuickFloat(const JsonEntry& e, float& out) noexcept;

struct JsonTree;
template <bool Members>
class JsonRange;

[[noreturn]] void throwEmptyValue();

inline std::uint32_t nextSibling(const JsonEntry* entries, std::uint32_t index) {
    const JsonEntry& e = entries[index];
    return (e.kind == JsonKind::array || e.kind == JsonKind::object) ? e.box.end : index + 1;
}

}  // namespace detail

// A value of a parsed tree, or an absent value (a missing key). A light
// handle: copy it freely; it is valid as long as its document.
class JsonNode {
public:
    JsonNode() = default;

    // True only for an absent value; a null value is not empty.
    bool isEmpty() const noexcept { return entries_ == nullptr; }
    // Throws JsonException for an absent value.
    JsonKind kind() const;

    // The first member named `key`; absent when this is not an object or has
    // no such member. Matching is exact and case-sensitive.
    JsonNode get(std::string_view key) const;

    using ElementRange = detail::JsonRange<false>;
    using MemberRange = detail::JsonRange<true>;
    // The array's elements in order; nothing when this is not an array.
    ElementRange elements() const;
    // The object's members in text order, duplicates included; nothing when
    // this is not an object.
    MemberRange members() const;
    // Number of elements or members; 0 for every other value.
    std::size_t size() const;

    // A number's token, a string's text (escapes resolved); empty otherwise.
    std::string_view token() const;

    // Typed reads: store the value, or return an error and leave the target
    // unchanged. Reading an absent value throws JsonException.
    [[nodiscard]] JsonResult readFloat(float& out) const;
    [[nodiscard]] JsonResult readBool(bool& out) const;
    [[nodiscard]] JsonResult readInt(std::int32_t& out) const;
    [[nodiscard]] JsonResult readUnsigned(std::uint32_t& out) const;
    [[nodiscard]] JsonResult readUshort(std::uint16_t& out) const;
    [[nodiscard]] JsonResult readText(std::string& out) const;

private:
    friend class JsonDocument;
    template <bool>
    friend class detail::JsonRange;
    JsonNode(const detail::JsonEntry* entries, std::uint32_t index) : entries_(entries), index_(index) {}
    const detail::JsonEntry& entry() const;
    const detail::JsonEntry& present() const;  // throws for an absent value
    JsonResult readFloatSlow(float& out) const;

    const detail::JsonEntry* entries_ = nullptr;  // the tree's values; none for an absent value
    std::uint32_t index_ = 0;
};

inline bool isEmpty(const JsonNode& node) noexcept { return node.isEmpty(); }

// A key and value of an object.
struct JsonMember {
    std::string_view key;
    JsonNode value;
};

namespace detail {
struct JsonTree {
    // Held by malloc/realloc, so that growing can move pages instead of
    // copying them, and freed blocks go back to the heap for the next parse.
    struct Free {
        void operator()(JsonEntry* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<JsonEntry[], Free> entries;  // document order; the root first
    std::size_t size = 0;
    std::vector<std::unique_ptr<char[]>> decoded;  // texts whose escapes were resolved
};
}  // namespace detail

inline const detail::JsonEntry& JsonNode::entry() const { return entries_[index_]; }

inline const detail::JsonEntry& JsonNode::present() const {
    if (!entries_) [[unlikely]]
        detail::throwEmptyValue();
    return entry();
}

inline JsonKind JsonNode::kind() const { return present().kind; }

// Nearly every float of a document is a short plain token: read it in line.
inline JsonResult JsonNode::readFloat(float& out) const {
    const detail::JsonEntry& e = present();
    if (e.quick != 0 && detail::readQuickFloat(e, out)) [[likely]]
        return std::nullopt;
    return readFloatSlow(out);
}

namespace detail {

// The elements of an array (JsonNode) or the members of an object (JsonMember).
template <bool Members>
class JsonRange {
public:
    class iterator {
    public:
        using value_type = std::conditional_t<Members, JsonMember, JsonNode>;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const JsonEntry* entries, std::uint32_t index) : entries_(entries), index_(index) {}
        value_type operator*() const {
            if constexpr (Members) {
                const JsonEntry& k = entries_[index_];
                return JsonMember{std::string_view(k.text, k.length), JsonNode(entries_, index_ + 1)};
            } else {
                return JsonNode(entries_, index_);
            }
        }
        iterator& operator++() {
            // A member is its key and then its value.
            index_ = nextSibling(entries_, index_ + (Members ? 1 : 0));
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return index_ == o.index_; }

    private:
        const JsonEntry* entries_ = nullptr;
        std::uint32_t index_ = 0;
    };

    JsonRange() = default;
    JsonRange(const JsonEntry* entries, std::uint32_t first, std::uint32_t end, std::uint32_t count)
        : entries_(entries), first_(first), end_(end), count_(count) {}
    iterator begin() const { return iterator(entries_, first_); }
    iterator end() const { return iterator(entries_, end_); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    const JsonEntry* entries_ = nullptr;
    std::uint32_t first_ = 0, end_ = 0, count_ = 0;
};

}  // namespace detail

inline JsonNode::ElementRange JsonNode::elements() const {
    if (entries_ && entry().kind == JsonKind::array) {
        const detail::JsonEntry& e = entry();
        return ElementRange(entries_, index_ + 1, e.box.end, e.box.count);
    }
    return ElementRange();
}

inline JsonNode::MemberRange JsonNode::members() const {
    if (entries_ && entry().kind == JsonKind::object) {
        const detail::JsonEntry& e = entry();
        return MemberRange(entries_, index_ + 1, e.box.end, e.box.count);
    }
    return MemberRange();
}

// A parsed document. Parsing accepts exactly one value, surrounded by
// optional whitespace (space, tab, line feed, carriage return), nested at
// most kMaxDepth arrays and objects deep; anything else is a JsonParseError.
class JsonDocument {
public:
    static constexpr std::size_t kMaxDepth = 512;

    // `text` must outlive the document (see the lifetime note at the top).
    static JsonDocument parse(std::string_view text);
    static JsonDocument parse(const char* text) { return parse(std::string_view(text)); }
    static JsonDocument parse(const std::string& text) { return parse(std::string_view(text)); }
    // A temporary text would be gone before the document is read.
    static JsonDocument parse(std::string&& text) = delete;

    // No document: its root is absent.
    JsonDocument() = default;

    JsonNode root() const { return tree_ ? JsonNode(tree_->entries.get(), 0) : JsonNode(); }

private:
    std::unique_ptr<detail::JsonTree> tree_;
};

// Writes a parsed value back as compact JSON (numbers as their tokens).
void writeValue(JsonWriter& writer, const JsonNode& value);

// --- Errors the generic reads share -------------------------------------------

// An error naming the kind met where `expected` was wanted.
JsonError jsonKindError(std::string_view expected, JsonKind met);
// "Cann't deserialize <typeName>. Unexpected data: <kind>".
JsonError jsonUnexpectedData(std::string_view typeName, JsonKind met);

// --- Vectors ------------------------------------------------------------------

// Reads the elements of an array into the vector's components in order, each
// with the typed read of its element type. A component whose element is
// missing or cannot be read keeps its value; extra elements are ignored; an
// absent value or one that is not an array changes nothing. Never fails.
template <class T, std::size_t N>
void readVec(const JsonNode& value, svmath::Vector<T, N>& out);

// Writes the vector as an array of its components (floats with putFloatMember).
template <class T, std::size_t N>
void writeVec(JsonWriter& writer, const svmath::Vector<T, N>& v);

// --- Generic reads and writes -------------------------------------------------
//
// readJson(value, target) and writeJson(writer, value) are defined for:
// float (putFloatMember), bool, std::int32_t, std::uint32_t, std::uint16_t,
// std::string, svmath vectors, std::vector of any of these (the generic
// list), std::unique_ptr / std::shared_ptr of a record (null reference
// written as null; a missing object is created with its defaults before it
// reads), enumerations (enums.hpp) and records (types with
// deserializeFromJson / serialize as in rule 1).

template <class R>
concept JsonReadableRecord = requires(R& r, const JsonNode& v) {
    { r.deserializeFromJson(v) } -> std::same_as<JsonResult>;
};

template <class R>
concept JsonWritableRecord = requires(const R& r, JsonWriter& w) { r.serialize(w); };

inline JsonResult readJson(const JsonNode& v, float& out) { return v.readFloat(out); }
inline JsonResult readJson(const JsonNode& v, bool& out) { return v.readBool(out); }
inline JsonResult readJson(const JsonNode& v, std::int32_t& out) { return v.readInt(out); }
inline JsonResult readJson(const JsonNode& v, std::uint32_t& out) { return v.readUnsigned(out); }
inline JsonResult readJson(const JsonNode& v, std::uint16_t& out) { return v.readUshort(out); }
inline JsonResult readJson(const JsonNode& v, std::string& out) { return v.readText(out); }
template <class T, std::size_t N>
JsonResult readJson(const JsonNode& v, svmath::Vector<T, N>& out);
template <class T>
JsonResult readJson(const JsonNode& v, std::vector<T>& out);
namespace detail {
// The owning pointers a record reference may be, and how one is made.
template <class P>
struct JsonRecordPointer : std::false_type {};
template <class T>
struct JsonRecordPointer<std::unique_ptr<T>> : std::true_type {
    static std::unique_ptr<T> make() { return std::make_unique<T>(); }
};
template <class T>
struct JsonRecordPointer<std::shared_ptr<T>> : std::true_type {
    static std::shared_ptr<T> make() { return std::make_shared<T>(); }
};
}  // namespace detail

template <class P>
    requires detail::JsonRecordPointer<P>::value
JsonResult readJson(const JsonNode& v, P& out);
template <JsonReadableRecord R>
JsonResult readJson(const JsonNode& v, R& out) {
    return out.deserializeFromJson(v);
}

inline void writeJson(JsonWriter& w, float v) { w.putFloatMember(v); }
inline void writeJson(JsonWriter& w, bool v) { w.putBool(v); }
inline void writeJson(JsonWriter& w, std::int32_t v) { w.putInteger(v); }
inline void writeJson(JsonWriter& w, std::uint32_t v) { w.putUnsigned(v); }
inline void writeJson(JsonWriter& w, std::uint16_t v) { w.putUnsigned(v); }
inline void writeJson(JsonWriter& w, std::string_view v) { w.putText(v); }
inline void writeJson(JsonWriter& w, const std::string& v) { w.putText(v); }
template <class T, std::size_t N>
void writeJson(JsonWriter& w, const svmath::Vector<T, N>& v);
template <class T>
void writeJson(JsonWriter& w, const std::vector<T>& list);
template <class P>
    requires detail::JsonRecordPointer<P>::value
void writeJson(JsonWriter& w, const P& p);
template <JsonWritableRecord R>
void writeJson(JsonWriter& w, const R& r) {
    r.serialize(w);
}

// The value an element of a generic list starts from before it is read:
// NaN for floats (unset, like the vectors), the default value otherwise.
template <class T>
T jsonDefaultElement() {
    if constexpr (std::is_floating_point_v<T>)
        return std::numeric_limits<T>::quiet_NaN();
    else
        return T();
}

// Generic list read: null gives an empty list; an array gives a new list of
// as many elements as it holds, each starting from jsonDefaultElement and read
// in order, the first failing element ending the read with its error (the
// list keeps all its elements); any other kind fails, leaving `out` as it was.
namespace detail {
// How the generic list and map reads begin: null leaves an empty target and
// ends the read, the wanted kind empties the target to be filled (nothing
// returned), any other kind fails with the target unchanged.
template <class Collection>
std::optional<JsonResult> beginCollection(const JsonNode& value, JsonKind wanted, Collection& out) {
    const JsonKind kind = value.kind();
    if (kind != wanted && kind != JsonKind::null_)
        return JsonResult(jsonKindError(wanted == JsonKind::array ? "array" : "object", kind));
    out.clear();
    if (kind == JsonKind::null_) return JsonResult();
    return std::nullopt;
}
}  // namespace detail

template <class T>
[[nodiscard]] JsonResult readList(const JsonNode& value, std::vector<T>& out) {
    if (auto done = detail::beginCollection(value, JsonKind::array, out)) return *done;
    const auto elements = value.elements();
    out.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) out.push_back(jsonDefaultElement<T>());
    std::size_t i = 0;
    for (const JsonNode element : elements) {
        if constexpr (std::is_same_v<T, bool>) {  // std::vector<bool> hands out proxies
            bool flag = false;
            JsonResult error = element.readBool(flag);
            if (!error) out[i] = flag;
            ++i;
            if (error) return error;
        } else {
            if (auto error = readJson(element, out[i++])) return error;
        }
    }
    return std::nullopt;
}

// Generic map read: null gives an empty map; an object gives a new map with
// one record per member in text order, each starting from its defaults and
// stored under the member's key (a key met again replaces the earlier record);
// the first failing record ends the read with its error (it is kept); any
// other kind fails, leaving `out` as it was. `Map` is a std::map or
// std::unordered_map from std::string.
template <class Map>
[[nodiscard]] JsonResult readMap(const JsonNode& value, Map& out) {
    if (auto done = detail::beginCollection(value, JsonKind::object, out)) return *done;
    for (const JsonMember member : value.members()) {
        typename Map::mapped_type record = jsonDefaultElement<typename Map::mapped_type>();
        JsonResult error = readJson(member.value, record);
        out.insert_or_assign(std::string(member.key), std::move(record));
        if (error) return error;
    }
    return std::nullopt;
}

// Generic list write: an empty list as null, otherwise an array.
template <class T>
void writeList(JsonWriter& w, const std::vector<T>& list) {
    if (list.empty()) {
        w.putNull();
        return;
    }
    w.beginArray();
    for (const T& element : list) {
        w.nextElement();
        writeJson(w, element);
    }
    w.endArray();
}

// Generic map write: an empty map as null, otherwise one member per entry
// in the map's iteration order.
template <class Map>
void writeMap(JsonWriter& w, const Map& map) {
    if (map.empty()) {
        w.putNull();
        return;
    }
    w.beginObject();
    for (const auto& [name, record] : map) {
        w.key(name);
        writeJson(w, record);
    }
    w.endObject();
}

// --- Generic record read ------------------------------------------------------

// One key of a record: its JSON key, the declared name of the member it fills
// (named in the error texts) and whether the record needs it.
struct JsonField {
    std::string_view key;
    std::string_view member;
    bool required = false;
};

namespace detail {
using JsonFieldReader = JsonResult (*)(void* context, std::size_t field, const JsonNode& value);
JsonResult readRecord(const JsonNode& value, std::string_view typeName, std::span<const JsonField> fields,
                      JsonFieldReader reader, void* context);
}  // namespace detail

// Generic record read: the value must be an object ("Cann't deserialize
// <typeName>. Unexpected data: <kind>" otherwise, null included); members are
// visited in text order, unknown keys skipped, a key met twice fails
// ("multiple keys for member '<member>' in <typeName> are not allowed."),
// each known key is read by readField(index into fields, value) and its
// first error ends the read; afterwards the first required field that was
// not met fails ("non-optional member '<member>' in <typeName> is missing.").
// At most 64 fields.
template <class ReadField>
[[nodiscard]] JsonResult readRecord(const JsonNode& value, std::string_view typeName, std::span<const JsonField> fields,
                      ReadField&& readField) {
    return detail::readRecord(
        value, typeName, fields,
        [](void* context, std::size_t field, const JsonNode& v) -> JsonResult {
            return (*static_cast<std::remove_reference_t<ReadField>*>(context))(field, v);
        },
        const_cast<void*>(static_cast<const void*>(&readField)));
}

// --- Template definitions -----------------------------------------------------

template <class T, std::size_t N>
void readVec(const JsonNode& value, svmath::Vector<T, N>& out) {
    std::size_t i = 0;
    for (const JsonNode element : value.elements()) {
        if (i == N) break;
        if constexpr (std::is_same_v<T, double>) {
            float f;
            if (!element.readFloat(f)) out.data[i] = f;
        } else {
            T component;
            if (!readJson(element, component)) out.data[i] = component;
        }
        ++i;
    }
}

template <class T, std::size_t N>
void writeVec(JsonWriter& writer, const svmath::Vector<T, N>& v) {
    writer.beginArray();
    for (std::size_t i = 0; i < N; ++i) {
        writer.nextElement();
        if constexpr (std::is_floating_point_v<T>)
            writer.putFloatMember(static_cast<float>(v.data[i]));
        else
            writeJson(writer, v.data[i]);
    }
    writer.endArray();
}

template <class T, std::size_t N>
JsonResult readJson(const JsonNode& v, svmath::Vector<T, N>& out) {
    readVec(v, out);
    return std::nullopt;
}

template <class T>
JsonResult readJson(const JsonNode& v, std::vector<T>& out) {
    return readList(v, out);
}

template <class P>
    requires detail::JsonRecordPointer<P>::value
JsonResult readJson(const JsonNode& v, P& out) {
    if (!out) out = detail::JsonRecordPointer<P>::make();
    return readJson(v, *out);
}

template <class T, std::size_t N>
void writeJson(JsonWriter& w, const svmath::Vector<T, N>& v) {
    writeVec(w, v);
}

template <class T>
void writeJson(JsonWriter& w, const std::vector<T>& list) {
    writeList(w, list);
}

template <class P>
    requires detail::JsonRecordPointer<P>::value
void writeJson(JsonWriter& w, const P& p) {
    if (p)
        writeJson(w, *p);
    else
        w.putNull();
}

}  // namespace sv

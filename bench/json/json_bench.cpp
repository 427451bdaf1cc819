// The puppet JSON layer beside RapidJSON on one generated puppet-like
// document of about 10 MB (a node tree with meshes, parameters with
// deformation bindings, animations; long float arrays, nested objects, texts):
//   ParseRead: parse the text and read every number as a float;
//   Write:     write the same in-memory puppet model as compact JSON, both
//              writers with the shortest round-trip float digits: the two
//              outputs are checked byte for byte before anything is timed.
// Both libraries do the same work in the same run; the ratios printed at the
// end are RapidJSON's time divided by ours (>= 1 means ours is as fast or faster).
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/repeated_runs.hpp"
#include "suvela2d/fmt/json.hpp"

namespace {

// --- A puppet-like model ----------------------------------------------------------

struct Mesh {
    // Both arrays hold two floats per vertex, so they have equal length: 560 vertices give 1120
    // floats in each. The indices count vertices, not floats.
    std::vector<float> verts, uvs;
    std::vector<std::uint32_t> indices;
    float origin[2];
};

// The tree is held by value, so copying a Node copies its whole subtree; the generator moves
// finished groups into the root instead. The scalar members have no defaults, which is why
// Generator::node sets each one before the node is written.
struct Node {
    std::string type, name;
    std::uint32_t uuid;
    float zsort;
    bool enabled;
    float trans[3], rot[3], scale[2];
    Mesh mesh;
    std::vector<Node> children;
};

// One cell of values and one flag of isSet belong to each pair of axis points, so both grids must
// have the dimensions of the owning Param's axes, here 3 by 2.
struct Binding {
    std::uint32_t node;
    std::string paramName;
    std::vector<std::vector<std::vector<float>>> values;  // [x][y][offset components]
    std::vector<std::vector<bool>> isSet;
};

// A two-dimensional parameter: element 0 of min, max and defaults is for x and element 1 for y,
// and axes holds one list of key points for each of the two.
struct Param {
    std::string name;
    std::uint32_t uuid;
    float min[2], max[2], defaults[2];
    std::vector<std::vector<float>> axes;
    std::vector<Binding> bindings;
};

struct Keyframe {
    std::uint32_t frame;
    float value, tension;
};

struct Lane {
    std::uint32_t uuid;
    std::vector<Keyframe> keyframes;
};

struct Puppet {
    std::string name, artist;
    Node root;
    std::vector<Param> params;
    std::map<std::string, std::vector<Lane>> animations;
};

// Builds the model from one random engine and one name counter that all its methods share. Each
// draw moves the engine on, so adding, removing or reordering a draw changes every random value
// after it and with it the document being measured.
class Generator {
public:
    // Most of the document's numbers come from here: 22 groups of 9 parts make 198 meshed nodes,
    // each with 1120 vertex floats, 1120 uv floats and 1674 indices, or 774,972 numbers. The
    // bindings add 60 * 2 * 6 * 360 = 259,200 floats, and the animations 12 * 10 * 120 = 14,400
    // keyframes.
    Puppet puppet() {
        Puppet p;
        // The quotes here, the tab in the node names and the backslash in the animation names make
        // both writers escape characters; the accented letters of the artist are UTF-8 bytes above
        // 127. The writers must treat all of these alike or the byte comparison in main fails.
        p.name = "Benchmark puppet \"Aoi\"";
        p.artist = "Studio \xc3\xa9t\xc3\xa9";
        p.root = node("Node", 0);
        for (int i = 0; i < 22; ++i) {
            Node group = node("Composite", 0);
            for (int j = 0; j < 9; ++j) group.children.push_back(node("Part", 560));
            p.root.children.push_back(std::move(group));
        }
        for (int i = 0; i < 60; ++i) {
            Param param;
            param.name = "Param " + std::to_string(i);
            param.uuid = uuid();
            param.min[0] = -1, param.min[1] = -1, param.max[0] = 1, param.max[1] = 1;
            param.defaults[0] = 0, param.defaults[1] = 0;
            // Three points on x and two on y: the assign calls for values and isSet below use the
            // same 3 and 2 and have to change together with this line.
            param.axes = {{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f}};
            for (int b = 0; b < 2; ++b) {
                Binding binding;
                // A fresh random number, not the id of a node in the tree. Nothing here looks the
                // node up; the number only has to be written and read.
                binding.node = uuid();
                binding.paramName = "deform";
                binding.values.assign(3, std::vector<std::vector<float>>(2));
                binding.isSet.assign(3, std::vector<bool>(2, true));
                for (auto& column : binding.values)
                    for (auto& cell : column)
                        for (int k = 0; k < 2 * 180; ++k) cell.push_back(real(-30.0f, 30.0f));
                param.bindings.push_back(std::move(binding));
            }
            p.params.push_back(std::move(param));
        }
        for (int a = 0; a < 12; ++a) {
            std::vector<Lane> lanes;
            for (int l = 0; l < 10; ++l) {
                Lane lane{uuid(), {}};
                // Values in a braced list are evaluated from left to right, so the value is always
                // drawn before the tension and the sequence of draws stays fixed.
                for (std::uint32_t f = 0; f < 120; ++f) lane.keyframes.push_back({f, real(-1, 1), real(0, 1)});
                lanes.push_back(std::move(lane));
            }
            p.animations["animation \\ " + std::to_string(a)] = std::move(lanes);
        }
        return p;
    }

private:
    // The result lies from lo up to but not including hi. The distribution is made anew for each
    // call, so the only state carried between calls is the engine's.
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
    std::uint32_t uuid() { return static_cast<std::uint32_t>(random_()); }

    // Makes a node without children; the caller attaches those. With vertices 0 the mesh arrays
    // stay empty, and writeNode then leaves out the mesh, the blend mode and the opacity.
    Node node(const char* type, int vertices) {
        Node n;
        n.type = type;
        // The counter runs across all node types in creation order, which keeps the names
        // distinct: the root is #0, the first group #1 and its parts #2 to #10.
        n.name = std::string(type) + " #" + std::to_string(counter_++) + " (left\tarm)";
        n.uuid = uuid();
        n.zsort = real(-1, 1);
        n.enabled = true;
        for (float& t : n.trans) t = real(-500, 500);
        for (float& r : n.rot) r = 0;
        n.scale[0] = n.scale[1] = 1;
        for (int v = 0; v < vertices; ++v) {
            n.mesh.verts.push_back(real(-400, 400));
            n.mesh.verts.push_back(real(-400, 400));
            n.mesh.uvs.push_back(real(0, 1));
            n.mesh.uvs.push_back(real(0, 1));
        }
        // Consecutive vertices form overlapping triangles (0,1,2), (1,2,3) and so on. 560 vertices
        // give 558 triangles, the last using index 559; fewer than three vertices give none, as t
        // + 2 is compared rather than vertices - 2.
        for (int t = 0; t + 2 < vertices; ++t)
            for (int k = 0; k < 3; ++k) n.mesh.indices.push_back(static_cast<std::uint32_t>(t + k));
        n.mesh.origin[0] = n.mesh.origin[1] = 0;
        return n;
    }

    // The seed is a constant, so the benchmarks within a run and repeated runs of the same build
    // work on the same document.
    std::mt19937 random_{20240607};
    int counter_ = 0;
};

// --- One model writer for both libraries -------------------------------------------

struct SvOut {
    // Held by reference: the adapter owns nothing, and the writer must outlive it. RapidOut has
    // the same member names, which is all that the templates below ask of an output.
    sv::JsonWriter& w;
    void beginObject() { w.beginObject(); }
    void endObject() { w.endObject(); }
    void key(std::string_view k) { w.key(k); }
    void beginArray() { w.beginArray(); }
    void endArray() { w.endArray(); }
    // Our writer has to be told before every array element, including the first. The templates
    // therefore call element() ahead of each value in an array, but not after a key.
    void element() { w.nextElement(); }
    void text(std::string_view s) { w.putText(s); }
    void number(float f) { w.putFloatMember(f); }
    void integer(std::uint32_t u) { w.putUnsigned(u); }
    void boolean(bool b) { w.putBool(b); }
    void null() { w.putNull(); }
};

// A finite float as our writer lays it out: its shortest round-trip digits
// (std::to_chars) as an integer with ".0", a plain decimal, a fraction with
// leading zeros, or d.ddd followed by e, the exponent's sign and its digits
// without leading zero. RapidJSON has no shortest float output of its own
// (Double writes a float's double, up to 17 digits): it writes these bytes
// through its own number path (ShortestFloatWriter below), so that both
// writers produce the same document and do the same digit work.
std::size_t floatText(float f, char* out) {
    // A float needs at most nine significant digits, so the longest text is like d.dddddddde-XX,
    // 14 characters. The sign is taken off with fabs here and put back below, which also keeps the
    // minus of a negative zero.
    char sci[24];
    const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(f), std::chars_format::scientific).ptr;
    // "D[.DDD]e+XX" or "...e-XX": the decimal exponent of a float has two digits.
    const char* e = end - 4;
    // The exponent is read backwards from the end of the text, as its place is fixed there while
    // the number of digits before it varies. For 0.0166 the text is 1.66e-02, so size is 2 and
    // exponent is -2.
    const int size = (e[2] - '0') * 10 + (e[3] - '0');
    const int exponent = e[1] == '-' ? -size : size;
    // The digit string: the first digit, then those after the point.
    char digits[12];
    // With a single digit there is no point in the text: in 1e+03 the e sits at sci + 1, so the
    // loop from sci + 2 does not run and count stays 1.
    int count = 1;
    digits[0] = sci[0];
    for (const char* c = sci + 2; c < e; ++c) digits[count++] = *c;
    // For 123.45 the digits are 12345 and the exponent is 2, so the point falls after 3 digits and
    // zeros is 3 - 5 = -2, meaning two digits follow the point. For 1000 the single digit 1 has
    // point 4 and zeros 3, the zeros to append.
    const int point = exponent + 1;  // where the decimal point falls in the digits
    const int zeros = point - count;  // >= 0: a whole number
    char* o = out;
    if (std::signbit(f)) *o++ = '-';
    const auto put = [&o](const char* from, int n) {
        std::memcpy(o, from, static_cast<std::size_t>(n));
        o += n;
    };
    // Whole numbers below a million. 1000 becomes 1, three zeros and .0, giving 1000.0; zero has
    // point 1 and zeros 0 and gives 0.0. One million has point 7 and falls through to the exponent
    // form, 1e+6.
    if (zeros >= 0 && point <= 6) {
        put(digits, count);
        std::memset(o, '0', static_cast<std::size_t>(zeros));
        o += zeros;
        put(".0", 2);
    } else if (zeros < 0 && point > 0 && (count <= 6 || point <= 6)) {
        // The point falls inside the digits: 9.8 has point 1 and is split into 9 and 8. A value
        // with more than six digits and also more than six before the point does not come here:
        // 1234567.5 is written as 1.2345675e+6.
        put(digits, point);
        *o++ = '.';
        put(digits + point, count - point);
    } else if (point <= 0 && (zeros >= -6 || point >= -2)) {
        // A fraction below one, with -point zeros between the point and the digits: 0.0166 has
        // point -1, so one zero goes in before 166. The condition allows up to six decimal places
        // in total, or any number of digits after at most two zeros. So 0.000001 stays plain and
        // 0.0000001 becomes 1e-7.
        put("0.", 2);
        std::memset(o, '0', static_cast<std::size_t>(-point));
        o += -point;
        put(digits, count);
    } else {
        *o++ = digits[0];
        // The point is written only when digits follow it: one digit gives 1e-7, not 1.e-7.
        if (count > 1) {
            *o++ = '.';
            put(digits + 1, count - 1);
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        // The integer form of to_chars writes no leading zero, so the exponent 07 of the
        // scientific text comes out as 7. It is given the absolute value because the sign is
        // already written.
        o = std::to_chars(o, o + 4, exponent < 0 ? -exponent : exponent).ptr;
    }
    return static_cast<std::size_t>(o - out);
}

// RapidJSON's writer with one more value: a float in floatText's bytes,
// written as its Double writes a double (prefix, reserve, put, end).
class ShortestFloatWriter : public rapidjson::Writer<rapidjson::StringBuffer> {
public:
    using Writer::Writer;
    // RapidJSON's Writer methods are not virtual, so this one is found only through the derived
    // type. That is why RapidOut refers to ShortestFloatWriter and not to the plain Writer.
    bool Float(float f) {
        // Prefix writes the comma or colon due before this value and counts the value in its array
        // or object. Without it the separators of this value and those after it would be wrong.
        Prefix(rapidjson::kNumberType);
        // The longest output, a sign with nine digits, the point and a two-digit exponent, takes
        // 15 bytes, so 32 leaves room.
        char buffer[32];
        const std::size_t n = floatText(f, buffer);
        // PutUnsafe does not check for space, so the whole length must be reserved before the
        // loop.
        rapidjson::PutReserve(*os_, n);
        for (std::size_t i = 0; i < n; ++i) rapidjson::PutUnsafe(*os_, buffer[i]);
        return EndValue(true);
    }
};

struct RapidOut {
    ShortestFloatWriter& w;
    void beginObject() { w.StartObject(); }
    void endObject() { w.EndObject(); }
    void key(std::string_view k) { w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }
    void beginArray() { w.StartArray(); }
    void endArray() { w.EndArray(); }
    // Empty on purpose: RapidJSON counts the values at each level and places the commas itself, so
    // the call that our writer needs has nothing to do here.
    void element() {}
    void text(std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }
    void number(float f) { w.Float(f); }
    void integer(std::uint32_t u) { w.Uint(u); }
    void boolean(bool b) { w.Bool(b); }
    void null() { w.Null(); }
};

// Writes a vector as an array. The callback must write exactly one value per item, however deeply
// nested, because element() is called once for each.
template <class Out, class T, class Put>
void list(Out& o, const std::vector<T>& v, Put put) {
    o.beginArray();
    for (const T& x : v) {
        o.element();
        put(x);
    }
    o.endArray();
}

template <class Out>
void floats(Out& o, const float* v, std::size_t n) {
    o.beginArray();
    for (std::size_t i = 0; i < n; ++i) {
        o.element();
        o.number(v[i]);
    }
    o.endArray();
}

// One template serves both libraries, so key order and structure cannot drift apart between them;
// a difference in the output can come only from the adapters and writers. It recurses through the
// children, three levels deep for the generated model. Each key and its value are joined by the
// comma operator, which guarantees that the key goes first.
template <class Out>
void writeNode(Out& o, const Node& n) {
    o.beginObject();
    o.key("uuid"), o.integer(n.uuid);
    o.key("name"), o.text(n.name);
    o.key("type"), o.text(n.type);
    o.key("enabled"), o.boolean(n.enabled);
    o.key("zsort"), o.number(n.zsort);
    o.key("transform");
    o.beginObject();
    o.key("trans"), floats(o, n.trans, 3);
    o.key("rot"), floats(o, n.rot, 3);
    o.key("scale"), floats(o, n.scale, 2);
    o.endObject();
    o.key("lockToRoot"), o.boolean(false);
    if (!n.mesh.verts.empty()) {
        o.key("mesh");
        o.beginObject();
        o.key("verts"), floats(o, n.mesh.verts.data(), n.mesh.verts.size());
        o.key("uvs"), floats(o, n.mesh.uvs.data(), n.mesh.uvs.size());
        o.key("indices"), list(o, n.mesh.indices, [&](std::uint32_t i) { o.integer(i); });
        o.key("origin"), floats(o, n.mesh.origin, 2);
        o.endObject();
        o.key("blend_mode"), o.text("Normal");
        o.key("opacity"), o.number(1.0f);
    }
    // Leaves write no children key at all, rather than an empty array.
    if (!n.children.empty()) o.key("children"), list(o, n.children, [&](const Node& c) { writeNode(o, c); });
    o.endObject();
}

template <class Out>
void writePuppet(Out& o, const Puppet& p) {
    o.beginObject();
    o.key("meta");
    o.beginObject();
    o.key("name"), o.text(p.name);
    o.key("version"), o.text("v0.8.3");
    o.key("artist"), o.text(p.artist);
    o.key("rights"), o.null();
    // The largest 32-bit unsigned value, so both adapters have to pass it on as unsigned; as a
    // signed int it would come out as -1.
    o.key("thumbnailId"), o.integer(4294967295u);
    o.key("preservePixels"), o.boolean(false);
    o.endObject();
    o.key("physics");
    o.beginObject();
    o.key("pixelsPerMeter"), o.number(1000.0f);
    o.key("gravity"), o.number(9.8f);
    o.endObject();
    o.key("nodes"), writeNode(o, p.root);
    o.key("param");
    list(o, p.params, [&](const Param& param) {
        o.beginObject();
        o.key("uuid"), o.integer(param.uuid);
        o.key("name"), o.text(param.name);
        o.key("is_vec2"), o.boolean(true);
        o.key("min"), floats(o, param.min, 2);
        o.key("max"), floats(o, param.max, 2);
        o.key("defaults"), floats(o, param.defaults, 2);
        o.key("axis_points"), list(o, param.axes, [&](const std::vector<float>& a) { floats(o, a.data(), a.size()); });
        o.key("bindings");
        list(o, param.bindings, [&](const Binding& b) {
            o.beginObject();
            o.key("node"), o.integer(b.node);
            o.key("param_name"), o.text(b.paramName);
            o.key("values");
            list(o, b.values, [&](const std::vector<std::vector<float>>& column) {
                list(o, column, [&](const std::vector<float>& cell) {
                    o.beginArray();
                    // The flat cell is written as pairs, one small array per vertex: 360 floats
                    // become 180 arrays of two. The test on i + 1 keeps the pair inside the cell,
                    // and an empty cell gives an empty array.
                    for (std::size_t i = 0; i + 1 < cell.size(); i += 2) {
                        o.element();
                        floats(o, cell.data() + i, 2);
                    }
                    o.endArray();
                });
            });
            o.key("isSet");
            list(o, b.isSet, [&](const std::vector<bool>& column) {
                o.beginArray();
                for (bool set : column) {
                    o.element();
                    o.boolean(set);
                }
                o.endArray();
            });
            o.key("interpolate_mode"), o.text("Linear");
            o.endObject();
        });
        o.key("merge_mode"), o.text("Additive");
        o.endObject();
    });
    o.key("automation"), o.null();
    o.key("animations");
    o.beginObject();
    // The map iterates in the byte order of its keys, so the animation numbered 10 comes before
    // the one numbered 2. The order is the same for both writers, which the byte comparison relies
    // on.
    for (const auto& [name, lanes] : p.animations) {
        o.key(name);
        o.beginObject();
        o.key("timestep"), o.number(0.0166f);
        o.key("lanes");
        list(o, lanes, [&](const Lane& lane) {
            o.beginObject();
            o.key("interpolation"), o.text("Cubic");
            o.key("uuid"), o.integer(lane.uuid);
            o.key("keyframes");
            list(o, lane.keyframes, [&](const Keyframe& k) {
                o.beginObject();
                o.key("frame"), o.integer(k.frame);
                o.key("value"), o.number(k.value);
                o.key("tension"), o.number(k.tension);
                o.endObject();
            });
            o.key("merge_mode"), o.text("Forced");
            o.endObject();
        });
        o.endObject();
    }
    o.endObject();
    o.endObject();
}

// Built on the first call and shared afterwards, so both write benchmarks get the same object and
// neither pays for generating it inside its timed loop.
const Puppet& model() {
    static const Puppet puppet = Generator().puppet();
    return puppet;
}

std::string writeSv(const Puppet& p) {
    std::string out;
    sv::JsonWriter writer(out);
    SvOut o{writer};
    writePuppet(o, p);
    // The flush comes before the string is handed back, so that the caller gets the complete
    // document.
    writer.flush();
    return out;
}

// The text that all the parse benchmarks read, and the reference that main compares RapidJSON's
// output with. It is made once by our writer.
const std::string& documentText() {
    static const std::string text = writeSv(model());
    return text;
}

// --- Reading every number as a float -----------------------------------------------

struct Tally {
    // The sum makes every parsed value count towards the result, so the reads cannot be dropped as
    // unused. It is kept in double, and both readers add in document order, so equal floats give
    // equal sums.
    double sum = 0;
    std::size_t numbers = 0;
};

// Walks the tree depth first and takes integers such as ids and indices as floats too. Texts,
// booleans and nulls fall to the default case, and object keys are not counted, which matches
// readRapid.
void readSv(const sv::JsonNode& node, Tally& t) {
    switch (node.kind()) {
        case sv::JsonKind::number: {
            float f = 0;
            (void)node.readFloat(f);
            t.sum += f;
            ++t.numbers;
            break;
        }
        case sv::JsonKind::array:
            for (const sv::JsonNode e : node.elements()) readSv(e, t);
            break;
        case sv::JsonKind::object:
            for (const sv::JsonMember m : node.members()) readSv(m.value, t);
            break;
        default: break;
    }
}

void readRapid(const rapidjson::Value& v, Tally& t) {
    if (v.IsNumber()) {
        t.sum += v.GetFloat();
        ++t.numbers;
    } else if (v.IsArray()) {
        for (const auto& e : v.GetArray()) readRapid(e, t);
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) readRapid(m.value, t);
    }
}

Tally parseReadSv(const std::string& text) {
    // The document stays alive while the nodes taken from its root are read. It is destroyed on
    // return, so the timing covers releasing the tree as well, as it does for RapidJSON.
    const sv::JsonDocument document = sv::JsonDocument::parse(text);
    Tally t;
    readSv(document.root(), t);
    return t;
}

template <unsigned Flags>
Tally parseReadRapid(const std::string& text) {
    // The flags are a template argument because RapidJSON's Parse takes them at compile time.
    // After a parse error the tally stays at zero, which shows in the counts that main prints.
    rapidjson::Document document;
    document.Parse<Flags>(text.data(), text.size());
    Tally t;
    if (!document.HasParseError()) readRapid(document, t);
    return t;
}

void BM_ParseRead_Suvela(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(parseReadSv(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseRead_RapidJSON(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(parseReadRapid<rapidjson::kParseDefaultFlags>(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// For reference: RapidJSON with correctly rounded numbers, as ours are.
void BM_ParseRead_RapidJSON_FullPrecision(benchmark::State& state) {
    const std::string& text = documentText();
    for (auto _ : state) benchmark::DoNotOptimize(parseReadRapid<rapidjson::kParseFullPrecisionFlag>(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Write_Suvela(benchmark::State& state) {
    const Puppet& p = model();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each iteration starts from an empty string and releases it at the end, so growing the
        // output is part of the time. The RapidJSON version likewise makes a new StringBuffer per
        // iteration.
        const std::string out = writeSv(p);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // Megabytes here are millions of bytes, taken from the last iteration's output; every
    // iteration writes the same model and so the same size.
    state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void writeRapid(const Puppet& p, rapidjson::StringBuffer& buffer) {
    // The writer appends to the caller's buffer, which must be empty at the start for the result
    // to be a single document.
    ShortestFloatWriter writer(buffer);
    RapidOut o{writer};
    writePuppet(o, p);
}

void BM_Write_RapidJSON(benchmark::State& state) {
    const Puppet& p = model();
    std::size_t bytes = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        writeRapid(p, buffer);
        bytes = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_ParseRead_Suvela)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRead_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRead_RapidJSON_FullPrecision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Suvela)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_RapidJSON)->Unit(benchmark::kMillisecond);

using ovbench::best;
using ovbench::median;
using ovbench::RatioReporter;

// Divides their time by ours, for the best and the median of the repetitions: 90 ms against 60 ms
// prints 1.50. The names must match the registered benchmarks exactly. A name without results, for
// example one left out by a benchmark filter, skips its row silently, so renaming a benchmark
// means changing the calls in main too.
void printRatio(const RatioReporter& r, const char* what, const std::string& ours, const std::string& theirs) {
    const auto a = r.times.find(ours), b = r.times.find(theirs);
    if (a == r.times.end() || b == r.times.end()) return;
    std::printf("%-38s best %.2f (%.2f / %.2f ms), median %.2f (%.2f / %.2f ms)\n", what,
                best(b->second) / best(a->second), best(b->second), best(a->second),
                median(b->second) / median(a->second), median(b->second), median(a->second));
}

}  // namespace

// Checks come first and timings second: the options are read, the document is built and parsed by
// both libraries, and the two written outputs are compared. Only then do the benchmarks run, and
// the ratios follow from what the reporter collected.
int main(int argc, char** argv) {
    // Unless told otherwise: repetitions, interleaved, so that both libraries
    // meet the same load of the machine.
    if (!ovbench::initializeWithRepetitionDefaults(argc, argv, "0.3")) return 1;

    // This first call also builds the model and the text, so that work is finished before any
    // benchmark starts.
    const std::string& text = documentText();
    const Tally ours = parseReadSv(text);
    // Full precision is used for this check because RapidJSON's default parsing may be off in the
    // last bits, which could make the sums differ. Counts and sums are printed for the reader to
    // compare; they do not stop the run.
    const Tally rapid = parseReadRapid<rapidjson::kParseFullPrecisionFlag>(text);
    std::printf("document: %.2f MB, %zu numbers (RapidJSON counts %zu); sums %.6g / %.6g\n",
                static_cast<double>(text.size()) / 1e6, ours.numbers, rapid.numbers, ours.sum, rapid.sum);

    // The write comparison is fair only when both writers produce the same bytes.
    rapidjson::StringBuffer rapidText;
    writeRapid(model(), rapidText);
    // Comparing views with explicit sizes also catches an output that is merely a prefix of the
    // other.
    const bool sameBytes = std::string_view(rapidText.GetString(), rapidText.GetSize()) == text;
    std::printf("written: ours %zu bytes, RapidJSON %zu bytes, identical: %s\n", text.size(), rapidText.GetSize(),
                sameBytes ? "yes" : "NO");
    if (!sameBytes) {
        std::size_t i = 0;
        while (i < text.size() && i < rapidText.GetSize() && text[i] == rapidText.GetString()[i]) ++i;
        // Starts the excerpt 40 bytes before the difference, so that it shows the context: a
        // difference at byte 100 prints from byte 60. Nearer the start it begins at 0, since the
        // unsigned subtraction would wrap around.
        const std::size_t from = i < 40 ? 0 : i - 40;
        std::printf("first difference at byte %zu:\n  ours:      %.80s\n  RapidJSON: %.80s\n", i, text.c_str() + from,
                    rapidText.GetString() + from);
        // Stops before anything is timed, with a failing exit code, as ratios for different
        // outputs would mean nothing.
        return 1;
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios of CPU time per iteration, RapidJSON / ours (>= 1.0: ours at least as fast), over the\n"
                "repetitions' best and median (RapidJSON ms / our ms):\n");
    printRatio(reporter, "parse + read every number as float:", "BM_ParseRead_Suvela", "BM_ParseRead_RapidJSON");
    printRatio(reporter, "  (vs RapidJSON full precision):", "BM_ParseRead_Suvela",
               "BM_ParseRead_RapidJSON_FullPrecision");
    printRatio(reporter, "write the document:", "BM_Write_Suvela", "BM_Write_RapidJSON");
    return 0;
}

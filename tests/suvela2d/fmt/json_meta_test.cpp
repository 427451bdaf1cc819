// The puppet metadata records: defaults, written form, reading rules and
// round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json_test_support.hpp"
#include "suvela2d/fmt/meta.hpp"

using svtest::messageOf;
using svtest::Parsed;
using svtest::written;

namespace {

// Writing leaves no member out: empty texts and absent rights appear as null. 4294967295 is the
// largest 32-bit unsigned value, the default of thumbnailId.
const char* const kDefaultMetaJson =
    R"({"name":null,"version":"1.0-alpha","rigger":null,"artist":null,"rights":null,"copyright":null,)"
    R"("licenseURL":null,"contact":null,"reference":null,"thumbnailId":4294967295,"preservePixels":false})";

// Writes a record through its own serialize() and returns the JSON text.
template <class R>
std::string toJson(const R& record) {
    return written([&](sv::JsonWriter& w) { record.serialize(w); });
}

// Reads JSON into an existing record and returns the error text, or "" on success. The record is
// passed in and not created here, so that tests can see what an earlier state contributes.
template <class R>
std::string readInto(R& record, const std::string& json) {
    Parsed parsed(json);
    return messageOf(record.deserializeFromJson(parsed.root()));
}

TEST(PuppetMeta, Defaults) {
    const sv::PuppetMeta meta;
    EXPECT_EQ(meta.name, "");
    // The member is called version_ but its key in the file is "version". Error messages use the
    // member's name.
    EXPECT_EQ(meta.version_, "1.0-alpha");
    EXPECT_FALSE(meta.rights.has_value());
    EXPECT_EQ(meta.thumbnailId, 4294967295u);
    EXPECT_FALSE(meta.preservePixels);
    EXPECT_EQ(toJson(meta), kDefaultMetaJson);
}

// The enumerations are written by member name, such as "OnlyAuthor", and not by their separate
// text value.
TEST(PuppetUsageRights, DefaultsAndWrittenForm) {
    const sv::PuppetUsageRights rights;
    EXPECT_EQ(toJson(rights),
              R"({"allowedUsers":"OnlyAuthor","allowViolence":false,"allowSexual":false,"allowCommercial":false,)"
              R"("allowRedistribution":"Prohibited","allowModification":"Prohibited","requireAttribution":false})");
}

TEST(PuppetPhysics, DefaultsAndWrittenForm) {
    const sv::PuppetPhysics physics;
    EXPECT_EQ(physics.pixelsPerMeter, 1000.0f);
    EXPECT_EQ(physics.gravity, 9.8f);
    // A whole number keeps its ".0", and 9.8f is written in the short form that reads back to the
    // same float.
    EXPECT_EQ(toJson(physics), R"({"pixelsPerMeter":1000.0,"gravity":9.8})");
}

// name and version are the two members a file has to give; the others may be missing.
TEST(PuppetMeta, OnlyNameAndVersionLeaveTheRestAtDefaults) {
    sv::PuppetMeta meta;
    ASSERT_EQ(readInto(meta, R"({"name":"Aoi","version":"v0.8.3"})"), "");
    EXPECT_EQ(meta.name, "Aoi");
    EXPECT_EQ(meta.version_, "v0.8.3");
    EXPECT_EQ(meta.thumbnailId, 4294967295u);
    EXPECT_FALSE(meta.preservePixels);
    EXPECT_FALSE(meta.rights.has_value());
}

// Reading changes just the members that occur in the JSON, so artist and thumbnailId survive. A
// null text counts as present and becomes empty, which satisfies the requirement for name. Unknown
// keys are skipped together with their nested content.
TEST(PuppetMeta, ReadsIntoTheExistingRecord) {
    sv::PuppetMeta meta;
    meta.artist = "kept";
    meta.thumbnailId = 3;
    ASSERT_EQ(readInto(meta, R"({"version":"2","name":null,"unknown":[1,{"x":2}],"preservePixels":true})"), "");
    EXPECT_EQ(meta.artist, "kept");
    EXPECT_EQ(meta.thumbnailId, 3u);
    EXPECT_EQ(meta.name, "");
    EXPECT_TRUE(meta.preservePixels);
}

// One refused input and the exact error text expected for it.
struct MetaFailure {
    const char* json;
    const char* message;
};

// GoogleTest finds this function through the type's namespace and uses it to show the JSON of a
// case instead of its raw bytes.
void PrintTo(const MetaFailure& f, std::ostream* os) { *os << f.json; }

class PuppetMetaRefuses : public ::testing::TestWithParam<MetaFailure> {};

// The texts are compared in full, so a changed wording fails here as well as an input that is
// wrongly accepted.
TEST_P(PuppetMetaRefuses, WithTheMessage) {
    sv::PuppetMeta meta;
    EXPECT_EQ(readInto(meta, GetParam().json), GetParam().message);
}

// Covers missing members, repeated keys, values of the wrong kind and a top level that is no
// object. When name and version are both missing, name is the one reported. A repeated key is
// refused, so the last value does not silently win. An error inside rights comes through with its
// own text.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PuppetMetaRefuses,
    ::testing::Values(
        MetaFailure{R"({"name":"a","rigger":"r","artist":"b","rights":null,"copyright":"c","licenseURL":"l",)"
                    R"("contact":"c","reference":"r","thumbnailId":1,"preservePixels":true})",
                    "Invalid JSON record: non-optional member 'version_' in PuppetMeta is missing."},
        MetaFailure{R"({"rigger":"r"})", "Invalid JSON record: non-optional member 'name' in PuppetMeta is missing."},
        MetaFailure{"{}", "Invalid JSON record: non-optional member 'name' in PuppetMeta is missing."},
        MetaFailure{R"({"name":"a","version":"1","version":"2"})",
                    "Invalid JSON record: multiple keys for member 'version_' in PuppetMeta are not allowed."},
        MetaFailure{R"({"name":"a","name":"b","version":"1"})",
                    "Invalid JSON record: multiple keys for member 'name' in PuppetMeta are not allowed."},
        MetaFailure{R"({"name":"a","version":"1","preservePixels":null})",
                    "Unexpected JSON value: expected boolean, got null_"},
        MetaFailure{R"({"name":"a","version":"1","preservePixels":1})",
                    "Unexpected JSON value: expected boolean, got number"},
        MetaFailure{R"({"name":5,"version":"1"})", "Unexpected JSON value: expected string, got number"},
        MetaFailure{R"({"name":"a","version":"1","thumbnailId":-1})", "fromString failed to parse uint"},
        MetaFailure{R"({"name":"a","version":"1","rights":5})",
                    "Cann't deserialize PuppetUsageRights. Unexpected data: number"},
        MetaFailure{R"({"name":"a","version":"1","rights":{"allowSexual":"yes"}})",
                    "Unexpected JSON value: expected boolean, got string"},
        MetaFailure{"null", "Cann't deserialize PuppetMeta. Unexpected data: null_"},
        MetaFailure{"\"meta\"", "Cann't deserialize PuppetMeta. Unexpected data: string"},
        MetaFailure{"[]", "Cann't deserialize PuppetMeta. Unexpected data: array"},
        MetaFailure{"true", "Cann't deserialize PuppetMeta. Unexpected data: true_"}));

// Rights go through three states: an object creates them with defaults for what it does not
// mention, a second object is read into what is there, and null removes them.
TEST(PuppetMeta, RightsAreCreatedWithDefaultsAndRemovedByNull) {
    sv::PuppetMeta meta;
    ASSERT_EQ(readInto(meta, R"({"name":"a","version":"1","rights":{"allowCommercial":true}})"), "");
    ASSERT_TRUE(meta.rights.has_value());
    // Refers to the value inside the optional, so it must not be used once the rights have been
    // removed below.
    const sv::PuppetUsageRights& r = *meta.rights;
    EXPECT_EQ(r.allowedUsers, sv::PuppetAllowedUsers::OnlyAuthor);
    EXPECT_FALSE(r.allowViolence);
    EXPECT_FALSE(r.allowSexual);
    EXPECT_TRUE(r.allowCommercial);
    EXPECT_EQ(r.allowRedistribution, sv::PuppetAllowedRedistribution::Prohibited);
    EXPECT_EQ(r.allowModification, sv::PuppetAllowedModification::Prohibited);
    EXPECT_FALSE(r.requireAttribution);

    // Existing rights are read into.
    ASSERT_EQ(readInto(meta, R"({"name":"a","version":"1","rights":{"allowViolence":true}})"), "");
    // The second JSON did not mention allowCommercial, so the true from the first read is still
    // there.
    EXPECT_TRUE(meta.rights->allowCommercial);
    EXPECT_TRUE(meta.rights->allowViolence);

    ASSERT_EQ(readInto(meta, R"({"name":"a","version":"1","rights":null})"), "");
    EXPECT_FALSE(meta.rights.has_value());
}

TEST(PuppetUsageRights, RefusesDuplicatesOtherKindsAndUnknownNames) {
    sv::PuppetUsageRights rights;
    EXPECT_EQ(readInto(rights, R"({"allowSexual":true,"allowSexual":false})"),
              "Invalid JSON record: multiple keys for member 'allowSexual' in PuppetUsageRights are not allowed.");
    EXPECT_EQ(readInto(rights, "null"), "Cann't deserialize PuppetUsageRights. Unexpected data: null_");
    EXPECT_EQ(readInto(rights, "{}"), "") << "no member is required";
    // An unknown enumeration name throws instead of coming back as an error, so readInto() would
    // not return its text and the exception is caught here.
    Parsed parsed(R"({"allowedUsers":"everyone"})");
    try {
        (void)rights.deserializeFromJson(parsed.root());
        FAIL();
    } catch (const sv::JsonException& e) {
        EXPECT_STREQ(e.what(), "Unable to deserialize string 'everyone' to PuppetAllowedUsersAllowed keys:allowedKeys");
    }
}

// Floats accept more than numbers: the string "-inf" gives negative infinity and null gives NaN.
// NaN is unequal to itself, hence the isnan() check.
TEST(PuppetPhysics, ReadsFloatsWithTheirSpellings) {
    sv::PuppetPhysics physics;
    ASSERT_EQ(readInto(physics, R"({"gravity":"-inf","pixelsPerMeter":null})"), "");
    EXPECT_EQ(physics.gravity, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(physics.pixelsPerMeter));

    sv::PuppetPhysics partial;
    ASSERT_EQ(readInto(partial, R"({"gravity":1.5})"), "");
    EXPECT_EQ(partial.gravity, 1.5f);
    EXPECT_EQ(partial.pixelsPerMeter, 1000.0f);

    // A boolean is not converted to 0 or 1 but refused.
    EXPECT_EQ(readInto(partial, R"({"gravity":true})"), "Unexpected JSON value: expected number, got true_");
    EXPECT_EQ(readInto(partial, R"({"gravity":1,"gravity":2})"),
              "Invalid JSON record: multiple keys for member 'gravity' in PuppetPhysics are not allowed.");
    EXPECT_EQ(readInto(partial, "[]"), "Cann't deserialize PuppetPhysics. Unexpected data: array");
    EXPECT_EQ(readInto(partial, "7"), "Cann't deserialize PuppetPhysics. Unexpected data: number");
}

// A null for the whole record is accepted here and changes nothing. PuppetMeta and
// PuppetUsageRights refuse the same input.
TEST(PuppetPhysics, NullKeepsTheSettings) {
    sv::PuppetPhysics physics;
    physics.gravity = 3.0f;
    EXPECT_EQ(readInto(physics, "null"), "");
    EXPECT_EQ(physics.gravity, 3.0f);
    EXPECT_EQ(physics.pixelsPerMeter, 1000.0f);
}

// Empty text and null stand for the same thing in the file, so no difference is lost. The null
// also counts as a present version, which is a required member.
TEST(PuppetMeta, EmptyTextsAreWrittenAsNullAndReadBackEmpty) {
    sv::PuppetMeta meta;
    meta.version_ = "";
    const std::string json = toJson(meta);
    EXPECT_NE(json.find(R"("version":null)"), std::string::npos);
    sv::PuppetMeta back;
    // Both name here and the default version differ from the empty text, so the test shows that
    // null overwrites and does not merely leave the member alone.
    back.name = "x";
    ASSERT_EQ(readInto(back, json), "");
    EXPECT_EQ(back, meta);
}

// Uses values that differ from the defaults, so a member lost in writing or reading would come
// back changed. The texts contain a quote, a backslash, a line break and a letter of two UTF-8
// bytes to exercise the escaping.
TEST(PuppetRecords, RoundTrip) {
    sv::PuppetMeta meta;
    meta.name = "Aoi \"the\" puppet\\";
    meta.version_ = "v0.8.3";
    meta.rigger = "rigger\n";
    meta.artist = "artist \xc3\xa9";
    meta.copyright = "(c) 2024";
    meta.licenseURL = "https://example.org/license";
    meta.contact = "contact";
    meta.reference = "ref";
    meta.thumbnailId = 0;
    meta.preservePixels = true;
    // The optional has to be filled before its members can be set; emplace() starts from the
    // defaults.
    meta.rights.emplace();
    meta.rights->allowedUsers = sv::PuppetAllowedUsers::Everyone;
    meta.rights->allowViolence = true;
    meta.rights->allowRedistribution = sv::PuppetAllowedRedistribution::CopyleftLicense;
    meta.rights->allowModification = sv::PuppetAllowedModification::AllowRedistribute;
    meta.rights->requireAttribution = true;

    sv::PuppetMeta metaBack;
    ASSERT_EQ(readInto(metaBack, toJson(meta)), "");
    EXPECT_EQ(metaBack, meta);
    // Writing the record read back must give the same text again, not just an equal record.
    EXPECT_EQ(toJson(metaBack), toJson(meta));

    sv::PuppetPhysics physics;
    physics.pixelsPerMeter = 123.456f;
    physics.gravity = -0.0f;
    sv::PuppetPhysics physicsBack;
    ASSERT_EQ(readInto(physicsBack, toJson(physics)), "");
    EXPECT_EQ(physicsBack.pixelsPerMeter, 123.456f);
    // -0.0 compares equal to 0.0, so an equality check would miss a lost sign.
    EXPECT_TRUE(std::signbit(physicsBack.gravity));
}

}  // namespace

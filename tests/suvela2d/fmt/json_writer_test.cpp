// The JSON writer: float notation, non-finite spellings, text escaping,
// structure and separators, buffering, and the float round trip.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json_test_support.hpp"
#include "suvela2d/fmt/json.hpp"

using svtest::written;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// Negating this flips only the sign bit, so the -kNaN row is still a NaN but tells apart the
// operation that looks at the sign.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rows fit value = digits * 10^e with p = digit count + e, the place of the decimal point.
// 250000 has digits 25, e = 4 and p = 6, so it stays plain; 1e6 has digit 1, e = 6 and p = 7, so
// it takes the exponent form.
struct FloatForm {
    float value;
    const char* text;
};

class FloatNotation : public ::testing::TestWithParam<FloatForm> {};

TEST_P(FloatNotation, BothFloatOperationsWriteFiniteValuesAlike) {
    const FloatForm form = GetParam();
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putFloat(form.value); }), form.text);
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putFloatMember(form.value); }), form.text);
}

// Small values do not switch form at one magnitude: 0.000001 stays plain while the larger 1.25e-5
// takes an exponent. The digits are the shortest that read back to the same float, which is why
// the smallest subnormal, about 1.4e-45, is written as 1e-45.
INSTANTIATE_TEST_SUITE_P(
    Forms, FloatNotation,
    ::testing::Values(
        // e >= 0 and p <= 6: the digits, zeros, ".0".
        FloatForm{0.0f, "0.0"}, FloatForm{-0.0f, "-0.0"}, FloatForm{5.0f, "5.0"}, FloatForm{100.0f, "100.0"},
        FloatForm{1000.0f, "1000.0"}, FloatForm{250000.0f, "250000.0"}, FloatForm{123456.0f, "123456.0"},
        FloatForm{-42.0f, "-42.0"},
        // e < 0, p > 0: a point inside the digits.
        FloatForm{1.5f, "1.5"}, FloatForm{9.8f, "9.8"}, FloatForm{123456.7f, "123456.7"}, FloatForm{-2.5f, "-2.5"},
        FloatForm{3.1415927f, "3.1415927"},
        // p <= 0: "0." and leading zeros.
        FloatForm{0.1f, "0.1"}, FloatForm{0.5f, "0.5"}, FloatForm{0.05f, "0.05"}, FloatForm{0.000001f, "0.000001"},
        FloatForm{0.000123f, "0.000123"}, FloatForm{0.0012345f, "0.0012345"},
        // Otherwise the exponent form, its sign always written.
        FloatForm{1e6f, "1e+6"}, FloatForm{1e-7f, "1e-7"}, FloatForm{1234567.0f, "1.234567e+6"},
        FloatForm{1234560.0f, "1.23456e+6"}, FloatForm{1234567.5f, "1.2345675e+6"},
        FloatForm{0.00012345f, "1.2345e-4"}, FloatForm{1.25e-5f, "1.25e-5"}, FloatForm{-1e10f, "-1e+10"},
        FloatForm{std::numeric_limits<float>::max(), "3.4028235e+38"},
        FloatForm{std::numeric_limits<float>::denorm_min(), "1e-45"},
        FloatForm{std::numeric_limits<float>::min(), "1.1754944e-38"}));

// JSON has no literal for these values, so the expected texts include the quotes. The two
// operations need separate columns because they disagree on positive infinity and on a NaN whose
// sign bit is set.
struct NonFinite {
    float value;
    const char* putFloat;
    const char* putFloatMember;
};

class NonFiniteSpelling : public ::testing::TestWithParam<NonFinite> {};

TEST_P(NonFiniteSpelling, IsAJsonString) {
    const NonFinite c = GetParam();
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putFloat(c.value); }), c.putFloat);
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putFloatMember(c.value); }), c.putFloatMember);
}

INSTANTIATE_TEST_SUITE_P(Spellings, NonFiniteSpelling,
                         ::testing::Values(NonFinite{kInf, "\"+inf\"", "\"inf\""},
                                           NonFinite{-kInf, "\"-inf\"", "\"-inf\""},
                                           NonFinite{kNaN, "\"nan\"", "\"nan\""},
                                           NonFinite{-kNaN, "\"nan\"", "\"-nan\""}));

struct Escape {
    // A std::string rather than a C string, because one row holds a single zero byte, which would
    // end a C string at length 0.
    std::string text;
    const char* json;
};

class TextEscaping : public ::testing::TestWithParam<Escape> {};

TEST_P(TextEscaping, EscapesByteByByte) {
    EXPECT_EQ(written([&](sv::JsonWriter& w) { w.putText(GetParam().text); }), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TextEscaping,
    ::testing::Values(Escape{"plain", "\"plain\""}, Escape{"", "\"\""}, Escape{"\b", "\"\\b\""},
                      Escape{"a\tb", "\"a\\tb\""}, Escape{"\n", "\"\\n\""}, Escape{"\f", "\"\\f\""},
                      Escape{"\r", "\"\\r\""}, Escape{"\"", "\"\\\"\""}, Escape{"\\", "\"\\\\\""},
                      Escape{std::string(1, '\0'), "\"\\u0000\""}, Escape{"\x01", "\"\\u0001\""},
                      Escape{"\x1f", "\"\\u001F\""}, Escape{"\x0b", "\"\\u000B\""}, Escape{"\x7f", "\"\x7f\""},
                      Escape{"\xff", "\"\\u00FF\""}, Escape{"\xfe", "\"\xfe\""}, Escape{"a/b", "\"a/b\""},
                      Escape{"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""}));

// The caller announces each array element with nextElement and each member with key, and the
// writer supplies the commas. Containers closed straight after opening must leave no stray
// separator, and a nested object must not disturb the comma before the null that follows it.
TEST(JsonWriter, WritesCompactStructure) {
    const std::string text = written([](sv::JsonWriter& w) {
        w.beginObject();
        w.key("a");
        w.putInteger(-5);
        w.key("b");
        w.beginArray();
        for (int i = 0; i < 3; ++i) {
            w.nextElement();
            // Starts at the largest 32-bit unsigned value, so a path through a signed 32-bit
            // integer would show up as a negative number.
            w.putUnsigned(4294967295u - static_cast<unsigned>(i));
        }
        w.endArray();
        w.key("c");
        w.beginArray();
        w.endArray();
        w.key("d");
        w.beginObject();
        w.endObject();
        w.key("e");
        w.beginArray();
        w.nextElement();
        w.beginObject();
        w.key("x");
        w.putBool(true);
        w.key("y");
        w.putBool(false);
        w.endObject();
        w.nextElement();
        w.putNull();
        w.endArray();
        w.endObject();
    });
    EXPECT_EQ(text,
              "{\"a\":-5,\"b\":[4294967295,4294967294,4294967293],\"c\":[],\"d\":{},"
              "\"e\":[{\"x\":true,\"y\":false},null]}");
}

TEST(JsonWriter, EmptyTextIsNullOnlyThroughPutTextOrNull) {
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putTextOrNull(""); }), "null");
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putTextOrNull("x"); }), "\"x\"");
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putText(""); }), "\"\"");
}

TEST(JsonWriter, IntegersInPlainDecimal) {
    // The magnitude 2147483648 does not fit in a signed 32-bit integer, so negating the value
    // before printing its digits would overflow.
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putInteger(std::numeric_limits<std::int32_t>::min()); }),
              "-2147483648");
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putInteger(0); }), "0");
    EXPECT_EQ(written([](sv::JsonWriter& w) { w.putUnsigned(7); }), "7");
}

TEST(JsonWriter, KeysAreEscapedAndReadBack) {
    const std::string name = "say \"hi\"\\now\n";
    const std::string text = written([&](sv::JsonWriter& w) {
        w.beginObject();
        w.key(name);
        w.putInteger(1);
        w.endObject();
    });
    EXPECT_EQ(text, "{\"say \\\"hi\\\"\\\\now\\n\":1}");
    svtest::Parsed parsed(text);
    ASSERT_EQ(parsed.root().size(), 1u);
    // The key comes back unescaped, and the lookup below takes the same raw name, not its escaped
    // spelling.
    EXPECT_EQ((*parsed.root().members().begin()).key, name);
    EXPECT_FALSE(parsed[name].isEmpty());
}

TEST(JsonWriter, HandsTheSinkFullBuffersAndTheRestAtFlush) {
    std::vector<std::size_t> chunks;
    std::string all;
    // The sizes show where the output was cut; the joined text shows that no byte was lost or
    // repeated at a cut.
    sv::JsonWriter writer([&](std::string_view chunk) {
        chunks.push_back(chunk.size());
        all += chunk;
    });
    writer.putText("short");
    EXPECT_TRUE(chunks.empty()) << "nothing reaches the sink before the buffer is full";

    // With quotes the two texts take 7 + 40002 = 40009 bytes. Two full chunks and a non-empty rest
    // need a kBufferSize from 13337 to 20004; another size means choosing a new length here.
    const std::string big(40000, 'x');
    writer.putText(big);
    // Fatal on mismatch, because the next two lines index into chunks.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], sv::JsonWriter::kBufferSize);
    EXPECT_EQ(chunks[1], sv::JsonWriter::kBufferSize);
    writer.flush();
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_EQ(all, "\"short\"\"" + big + "\"");
    writer.flush();
    EXPECT_EQ(chunks.size(), 3u) << "an empty buffer is not handed on";
}

TEST(JsonWriter, EscapesAcrossBufferBoundaries) {
    // Escapes need several bytes each; the buffer must never split or lose one.
    std::string text;
    // Each group of three characters becomes 6 + 2 + 1 = 9 bytes, so the output is 60004 bytes
    // with its quotes and crosses the buffer's end repeatedly.
    for (int i = 0; i < 20000; ++i) text += (i % 3 == 0) ? '\x01' : (i % 3 == 1 ? '"' : 'a');
    const std::string json = written([&](sv::JsonWriter& w) { w.putText(text); });
    svtest::Parsed parsed(json);
    std::string back;
    // A read result converts to true when it carries an error, so false means success.
    ASSERT_FALSE(parsed.root().readText(back));
    EXPECT_EQ(back, text);
}

// Every finite float written with either operation reads back bit for bit.
TEST(JsonWriter, FloatsRoundTripBitIdentical) {
    std::vector<float> values;
    // The counter is 64 bits wide because a 32-bit one would wrap to zero and never end the loop.
    // The odd step varies the low mantissa bits and yields about 2.1 million values, NaN patterns
    // among them.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 2039) values.push_back(std::bit_cast<float>(std::uint32_t(bits)));
    // Edges the stride could miss: both zeros, the smallest and largest subnormals, the smallest
    // normal, the largest finite values, 1 with its two neighbours, and 16777218, just above 2^24.
    for (std::uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x00800000u,
                               0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u, 0x3F7FFFFFu, 0x3F800001u, 0x4B800001u})
        values.push_back(std::bit_cast<float>(bits));
    for (int member = 0; member < 2; ++member) {
        const std::string json = written([&](sv::JsonWriter& w) {
            w.beginArray();
            for (float v : values) {
                w.nextElement();
                if (member)
                    w.putFloatMember(v);
                else
                    w.putFloat(v);
            }
            w.endArray();
        });
        svtest::Parsed parsed(json);
        // Equal sizes keep values[i++] below in range.
        ASSERT_EQ(parsed.root().size(), values.size());
        std::size_t i = 0;
        std::size_t mismatches = 0;
        for (const sv::JsonNode element : parsed.root().elements()) {
            const float expected = values[i++];
            float back = 0;
            ASSERT_FALSE(element.readFloat(back)) << element.token();
            // The text does not carry a NaN's payload, so only being a NaN is compared. Other
            // values are compared by bits, since == would accept 0.0 for -0.0.
            if (std::isnan(expected)) {
                if (!std::isnan(back)) ++mismatches;
            } else if (std::bit_cast<std::uint32_t>(back) != std::bit_cast<std::uint32_t>(expected)) {
                ADD_FAILURE() << "wrote " << element.token() << " for bits " << std::hex
                              << std::bit_cast<std::uint32_t>(expected);
                // Leaves the whole test at the eleventh mismatch, so a broken conversion does not
                // flood the log.
                if (++mismatches > 10) return;
            }
        }
        // NaN mismatches are only counted in the loop, so this is the check that reports them.
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace

// The record of a mask binding.
#include <gtest/gtest.h>

#include <string>

#include "suvela2d/core/blend.hpp"
#include "suvela2d/fmt/json.hpp"

namespace {

// One record and its expected outcome. The source and mode are compared only when error is null,
// so refused rows fill them with placeholders.
struct Case {
    const char* json;
    const char* error;  // nullptr: reads
    std::uint32_t source;
    sv::MaskingMode mode;
};

// The rows cover keys in either order, an unknown key that is skipped, the largest 32-bit source,
// missing and repeated members, and a value that is no object. Messages name the member
// maskSrcUUID, not its JSON key "source".
TEST(MaskBindingRecord, ReadsAndRefuses) {
    const Case cases[] = {
        {R"({"source":7,"mode":"DodgeMask"})", nullptr, 7, sv::MaskingMode::DodgeMask},
        {R"({"mode":"Mask","extra":[1,2],"source":4294967295})", nullptr, 4294967295u, sv::MaskingMode::Mask},
        {R"({"source":7})", "Invalid JSON record: non-optional member 'mode' in MaskBinding is missing.", 0, {}},
        {R"({"mode":"Mask"})", "Invalid JSON record: non-optional member 'maskSrcUUID' in MaskBinding is missing.", 0, {}},
        {R"({"source":1,"source":2,"mode":"Mask"})",
         "Invalid JSON record: multiple keys for member 'maskSrcUUID' in MaskBinding are not allowed.", 0, {}},
        {R"(null)", "Cann't deserialize MaskBinding. Unexpected data: null_", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::string text = c.json;
        const auto doc = sv::JsonDocument::parse(text);
        sv::MaskBinding binding;
        const sv::JsonResult result = binding.deserializeFromJson(doc.root());
        if (!c.error) {
            ASSERT_FALSE(result) << result->message;
            EXPECT_EQ(binding.maskSrcUUID, c.source);
            EXPECT_EQ(binding.mode, c.mode);
            // Reading stores the number alone; the pointer to the mask stays null.
            EXPECT_EQ(binding.maskSrc, nullptr);
        } else {
            ASSERT_TRUE(result);
            EXPECT_EQ(result->message, c.error);
        }
    }
}

// Unlike the refusals above, which come back as a result, an unknown mode name throws.
TEST(MaskBindingRecord, UnknownModeNameEndsTheDocument) {
    const std::string text = R"({"source":1,"mode":"Nope"})";
    const auto doc = sv::JsonDocument::parse(text);
    sv::MaskBinding binding;
    EXPECT_THROW((void)binding.deserializeFromJson(doc.root()), sv::JsonException);
}

TEST(MaskBindingRecord, WritesSourceThenMode) {
    sv::MaskBinding binding;
    binding.maskSrcUUID = 7;
    binding.mode = sv::MaskingMode::DodgeMask;
    std::string out;
    {
        // The writer is flushed and destroyed before the text is compared, so the output is
        // complete by then.
        sv::JsonWriter writer(out);
        binding.serialize(writer);
        writer.flush();
    }
    EXPECT_EQ(out, R"({"source":7,"mode":"DodgeMask"})");
}

}  // namespace

#include "arguments.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Switch, HlExactSourceFoldingOnlyAsciiLetters) {
    struct Case {
        const char* text;
        bool accepted;
        InputFormat format;
    } cases[] = {
        {"-hl", true, InputFormat::Hl1},
        {"-HL", false, {}},
        {"-Hl", false, {}},
        {"-hl ", false, {}},
        {"hl", false, {}},
        {"-source", true, InputFormat::Source},
        {"-SOURCE", true, InputFormat::Source},
        {"-sOuRcE", true, InputFormat::Source},
        {"-source ", false, {}},
        {"source", false, {}},
        {"-sourc", false, {}},
        {"-sources", false, {}},
        {"_source", false, {}},  // '_' is not a folded '-'
        {"-\xd3OURCE", false, {}},  // bytes above 127 do not fold
        // CR is '-' without bit 0x20, the only byte of "-source" other than
        // its letters that differs from it in that bit alone: no letter, so
        // no fold.
        {"\rsource", false, {}},
        {"\rSOURCE", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        InputFormat format = InputFormat::Hl1;
        EXPECT_EQ(choose_input_format(c.text, &format), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(format, c.format) << c.text;
        }
    }
}

// Every switch one bit away from "-source": only a letter with bit 0x20
// changed is the same switch.
TEST(Switch, OneBitFromSourceMatchesOnlyAsLetterCase) {
    const std::string source = "-source";
    for (std::size_t i = 0; i < source.size(); ++i) {
        for (int b = 0; b < 8; ++b) {
            std::string text = source;
            text[i] = static_cast<char>(text[i] ^ (1 << b));
            bool letter = source[i] >= 'a' && source[i] <= 'z';
            InputFormat format = InputFormat::Hl1;
            EXPECT_EQ(choose_input_format(text.c_str(), &format), letter && (1 << b) == 0x20)
                << "byte " << i << " with bit " << (1 << b) << " changed";
        }
    }
}

TEST(Names, ComparedByteForByte) {
    EXPECT_TRUE(equal_exact("a.smd", "a.smd"));
    EXPECT_FALSE(equal_exact("a.smd", "A.smd"));
    EXPECT_FALSE(equal_exact("a.smd", "a.smd "));
    EXPECT_FALSE(equal_exact("a.smd", "./a.smd"));
}

}  // namespace
}  // namespace quorvel

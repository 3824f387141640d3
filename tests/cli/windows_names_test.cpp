// Names on Windows: UTF-16 arguments carried as WTF-8 without loss, and the
// form in which a name goes to the file calls. Pure functions, so they run
// on every platform.
#include "windows_names.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "arguments.h"

namespace quorvel {
namespace {

TEST(Wtf8, EncodesEveryKindOfCodeUnit) {
    struct Case {
        std::u16string units;
        std::string bytes;
    } cases[] = {
        {u"in.smd", "in.smd"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u30ad\u30e3\u30ed\u30eb_mesh.smd", "\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xad\xe3\x83\xab_mesh.smd"},
        {u"\U0001F642 model.smd", "\xf0\x9f\x99\x82 model.smd"},  // a surrogate pair: one four-byte sequence
        {u"\uffff", "\xef\xbf\xbf"},
        {std::u16string{char16_t(0xD83D), u'x'}, "\xed\xa0\xbdx"},  // a lone high surrogate
        {std::u16string{u'x', char16_t(0xDE42)}, "x\xed\xb9\x82"},  // a lone low surrogate
        // A low surrogate before a high one is two lone surrogates.
        {std::u16string{char16_t(0xDE42), char16_t(0xD83D)}, "\xed\xb9\x82\xed\xa0\xbd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wtf8_from_utf16(c.units), c.bytes);
        EXPECT_EQ(utf16_from_wtf8(c.bytes), c.units);
    }
}

// Every sequence of code units comes back unchanged, so two names are equal
// as WTF-8 bytes exactly when their code units are equal: the same-name check
// compares bytes and means code units.
TEST(Wtf8, RoundTripsAndKeepsEqualityOfCodeUnits) {
    std::mt19937 random(12);
    // Surrogates and the ends of each encoded length are the likely faults.
    const char16_t edges[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF, u'a', u'.'};
    for (int round = 0; round < 20000; ++round) {
        std::u16string a;
        std::size_t length = random() % 6 + 1;
        for (std::size_t i = 0; i < length; ++i) {
            char16_t unit = random() % 2 == 0 ? edges[random() % std::size(edges)] : char16_t(random());
            if (unit == 0) unit = u'z';  // a name holds no NUL
            a += unit;
        }
        std::u16string b = a;
        b[random() % b.size()] = char16_t(random());
        if (b.find(char16_t(0)) != std::u16string::npos) continue;
        std::string wa = wtf8_from_utf16(a);
        std::string wb = wtf8_from_utf16(b);
        ASSERT_EQ(utf16_from_wtf8(wa), a);
        ASSERT_EQ(equal_exact(wa.c_str(), wb.c_str()), a == b);
    }
}

TEST(Wtf8, BytesOfNoSequenceBecomeReplacementCharacters) {
    EXPECT_EQ(utf16_from_wtf8("\xff" "a"), u"\ufffd" u"a");
    EXPECT_EQ(utf16_from_wtf8("\xc3"), u"\ufffd");                           // cut short
    EXPECT_EQ(utf16_from_wtf8("\xc0\xae"), u"\ufffd\ufffd");                 // an overlong '.'
    EXPECT_EQ(utf16_from_wtf8("\xe0\x80\xae"), u"\ufffd\ufffd\ufffd");       // an overlong '.'
    EXPECT_EQ(utf16_from_wtf8("\xf4\x90\x80\x80"), u"\ufffd\ufffd\ufffd\ufffd");  // past U+10FFFF
}

// The switches and the name check see the same bytes as on POSIX.
TEST(Wtf8, SwitchesStayAscii) {
    InputFormat format = InputFormat::Source;
    EXPECT_TRUE(choose_input_format(wtf8_from_utf16(u"-hl").c_str(), &format));
    EXPECT_EQ(format, InputFormat::Hl1);
    EXPECT_TRUE(choose_input_format(wtf8_from_utf16(u"-SOURCE").c_str(), &format));
    EXPECT_EQ(format, InputFormat::Source);
    EXPECT_FALSE(choose_input_format(wtf8_from_utf16(u"-\uff48l").c_str(), &format));  // a fullwidth h
    EXPECT_FALSE(choose_input_format(wtf8_from_utf16(u"-\u0130source").c_str(), &format));
}

// A full path of n code units on drive C:.
std::u16string drive_path(std::size_t n) {
    std::u16string path = u"C:\\models\\";
    while (path.size() < n - 4) path += path.size() % 40 == 39 ? u'\\' : u'm';
    path.resize(n - 4);
    return path + u".smd";
}

TEST(PathForSystem, ShortFullPathsGoAsGiven) {
    struct Case {
        std::u16string name;
        std::u16string full_path;  // as GetFullPathNameW makes it
    } cases[] = {
        {u"in.smd", u"C:\\work\\in.smd"},                                  // relative
        {u"C:\\work\\in.smd", u"C:\\work\\in.smd"},                        // absolute
        {u"C:in.smd", u"C:\\work\\in.smd"},                                // drive-relative
        {u"\\\\server\\share\\in.smd", u"\\\\server\\share\\in.smd"},      // UNC
        {u"C:/work/sub/../in.smd", u"C:\\work\\in.smd"},                   // forward slashes, ..
        {u".\\in.smd", u"C:\\work\\in.smd"},                               // .
        {u"\u540d\u524d.smd", u"C:\\\u30c7\u30fc\u30bf\\\u540d\u524d.smd"},  // not ASCII
        {u"in.smd", drive_path(kMaxPath - 1)},                             // just under the limit
        {u"in.smd", u""},                                                  // no full path to be had
        {u"nul", u"\\\\.\\nul"},                                           // a device
    };
    for (const Case& c : cases) EXPECT_EQ(path_for_system(c.name, c.full_path), c.name);
}

TEST(PathForSystem, LongFullPathsGoInTheUnlimitedForm) {
    std::u16string at_limit = drive_path(kMaxPath);
    std::u16string long_path = drive_path(400);
    std::u16string long_unc = u"\\\\server\\share" + drive_path(400).substr(2);
    struct Case {
        std::u16string name;
        std::u16string full_path;
        std::u16string expected;
    } cases[] = {
        // Just over: a full path of MAX_PATH units leaves no room for its NUL.
        {u"in.smd", at_limit, u"\\\\?\\" + at_limit},
        // A short relative name in a deep folder: the full path decides.
        {u"in.smd", long_path, u"\\\\?\\" + long_path},
        {long_path, long_path, u"\\\\?\\" + long_path},
        {u"C:" + long_path.substr(10), long_path, u"\\\\?\\" + long_path},  // drive-relative
        // The unlimited form is not normalized by the system: the full path
        // already has backslashes only and no . or .. parts.
        {u"C:/models/./x/../" + long_path.substr(10), long_path, u"\\\\?\\" + long_path},
        {long_unc, long_unc, u"\\\\?\\UNC" + long_unc.substr(1)},
        {u"//server/share" + long_unc.substr(14), long_unc, u"\\\\?\\UNC" + long_unc.substr(1)},
    };
    for (const Case& c : cases) EXPECT_EQ(path_for_system(c.name, c.full_path), c.expected);
}

TEST(PathForSystem, DevicePathsPassAsTheyAre) {
    std::u16string long_path = drive_path(400);
    for (std::u16string name : {u"\\\\?\\" + long_path, u"\\\\?\\UNC\\server\\share\\" + long_path.substr(3),
                                u"\\\\.\\" + long_path}) {
        EXPECT_EQ(path_for_system(name, name), name);
    }
    // A long full path of no drive and no server (such as a device's) is
    // left to the system as the name was given.
    EXPECT_EQ(path_for_system(u"x", u"\\\\.\\" + long_path), u"x");
}

}  // namespace
}  // namespace quorvel

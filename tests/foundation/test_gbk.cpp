#include "uGbk.h"

#include <gtest/gtest.h>

TEST(Gbk, LengthCountsTwoForEveryNonAsciiCharacter)
{
    struct Case {
        const char* text;
        std::size_t length;
    } cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "张三", 4 },
        { "A张1", 4 },
        { "（）", 4 }, // full-width marks
        { "😀", 2 }, // outside GBK, still two
        { "\r\n", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbkLength(c.text), c.length) << c.text;
}

TEST(Gbk, CutKeepsWholeCharacters)
{
    EXPECT_EQ(CutToGbkLength("张三李四", 5), "张三");
    EXPECT_EQ(CutToGbkLength("a张三", 2), "a");
    EXPECT_EQ(CutToGbkLength("a张三", 3), "a张");
    EXPECT_EQ(CutToGbkLength("abc", 10), "abc");
    EXPECT_EQ(CutToGbkLength("张", 0), "");
}

TEST(Gbk, ConversionRoundTrips)
{
    const std::string text = "中华人民共和国 ABC 九三学社（）";
    const std::string gbk = Utf8ToGbk(text);
    EXPECT_EQ(gbk.size(), GbkLength(text));
    EXPECT_EQ(GbkToUtf8(gbk), text);
    EXPECT_EQ(Utf8ToGbk("中"), "\xD6\xD0");
}

TEST(Gbk, UnconvertibleInputIsReplacedNotDropped)
{
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(GbkToUtf8(std::string("a\xFF") + "b"),
        "a\xEF\xBF\xBD"
        "b");
}

TEST(Gbk, CodeOfOneCharacter)
{
    EXPECT_EQ(GbkCode("啊"), 0xB0A1);
    EXPECT_EQ(GbkCode("中文"), 0xD6D0);
    EXPECT_EQ(GbkCode("A"), 'A');
    EXPECT_EQ(GbkCode(""), -1);
    EXPECT_EQ(GbkCode("😀"), -1);
}

TEST(Gbk, CharactersSplitWhole)
{
    const auto chars = Utf8Chars("a中|`");
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[1], "中");
    EXPECT_EQ(Utf8CharCount("a中|`"), 4u);
    EXPECT_TRUE(IsValidUtf8("中文"));
    EXPECT_FALSE(IsValidUtf8("\xD6\xD0"));
}

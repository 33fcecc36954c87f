#include "PinYin.h"
#include "PinYinData.h"
#include "uGbk.h"

#include <gtest/gtest.h>

#include <set>

TEST(PinYin, Initials)
{
    struct Case {
        const char* text;
        const char* initials;
    } cases[] = {
        { "张三", "ZS" }, { "王小明", "WXM" }, { "中国共产党", "ZGGCD" },
        { "曾", "Z" }, // level 1, several readings: the position decides
        { "鑫", "X" }, // level 2
        { "東", "D" }, // traditional form, GBK only
        { "發展", "FZ" }, { "愛國", "AG" }, { "沈", "S" }, // listed twice: its own position, not the C of 沉
        { "沉", "C" }, { "矽", "X" }, { "著", "Z" }, { "三", "S" }, { "啊", "A" }, // first cell
        { "齄", "Z" }, // last cell of level 2 (F7FE)
        { "abc", "ABC" }, { "Ａｂ", "AB" }, { "李·明", "LM" }, { "欧阳 娜娜", "OYNN" }, { "诸葛亮", "ZGL" },
        { "司马懿", "SMY" }, { "上官婉儿", "SGWE" }, { "琪", "Q" }, // level 2, by its reading
        { "😀", "" }, // no GBK form
        { "张😀三", "ZS" }, { "（、）", "" }, // full-width punctuation, rows 1 to 15
        { "2024", "" }, { "", "" }, { "\xEE\x80\x80", "" }, // private use, no reading
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPinyinInitials(c.text), c.initials) << c.text;
}

TEST(PinYin, EmptyCellsOfRow55GiveNothingAndTheRestGoesOn)
{
    // D7FA to D7FE hold no character: GBK text from elsewhere that uses them arrives as U+FFFD.
    for (int code = 0xD7FA; code <= 0xD7FE; ++code) {
        const std::string gbk { '\xD5', '\xC5', static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), '\xC8',
            '\xFD' }; // 张 ? 三
        EXPECT_EQ(GetPinyinInitials(GbkToUtf8(gbk)), "ZS") << std::hex << code;
    }
}

TEST(PinYin, TablesHaveTheirShape)
{
    const std::string letters = pinyin_data::LetterTable;
    ASSERT_EQ(letters.size(), static_cast<std::size_t>(pinyin_data::LetterCount));
    EXPECT_EQ(letters.find_first_of("IUV"), std::string::npos);
    EXPECT_EQ(std::count(letters.begin(), letters.end(), '?'), 5);
    EXPECT_EQ(letters.substr((0xD7 - 0xB0) * 94 + (0xFA - 0xA1), 5), "?????");
    EXPECT_EQ(letters[(0xD5 - 0xB0) * 94 + (0xC5 - 0xA1)], 'Z'); // 张

    const auto simplified = Utf8Chars(pinyin_data::SimplifiedChars);
    const auto traditional = Utf8Chars(pinyin_data::TraditionalChars);
    ASSERT_EQ(simplified.size(), static_cast<std::size_t>(pinyin_data::CharCount));
    ASSERT_EQ(traditional.size(), static_cast<std::size_t>(pinyin_data::CharCount));
    EXPECT_EQ(simplified.front(), "啊");
    int previous = 0;
    for (const auto ch : simplified) {
        const int code = GbkCode(ch);
        EXPECT_GT(code, previous) << ch; // code order
        EXPECT_LE(code, 0xD7F9) << ch; // level 1 only
        EXPECT_NE(ch, "妓");
        EXPECT_NE(ch, "恰");
        previous = code;
    }
    std::multiset<std::string_view> forms(traditional.begin(), traditional.end());
    for (const auto ch : traditional) {
        EXPECT_GE(GbkCode(ch), 0x8140) << ch;
        EXPECT_EQ(forms.count(ch), (ch == "沈" || ch == "矽" || ch == "三" || ch == "著") ? 2u : 1u) << ch;
    }
    auto at = [&](std::string_view s) {
        for (std::size_t i = 0; i < simplified.size(); ++i)
            if (simplified[i] == s)
                return traditional[i];
        return std::string_view {};
    };
    EXPECT_EQ(at("皑"), "皚");
    EXPECT_EQ(at("碍"), "礙");
    EXPECT_EQ(at("爱"), "愛");
    EXPECT_EQ(at("发"), "發");
    EXPECT_EQ(at("沉"), "沈");
    EXPECT_EQ(at("硅"), "矽");
    EXPECT_EQ(at("叁"), "三");
    EXPECT_EQ(at("着"), "著");
    EXPECT_EQ(at("张"), "張");
}

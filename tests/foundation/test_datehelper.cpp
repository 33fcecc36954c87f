#include "uHelper.h"

#include <gtest/gtest.h>

namespace {

// Fixes "today" for the lifetime of the object.
class FixedToday {
public:
    FixedToday(int y, int m, int d)
    {
        TDateHelper::SetTodaySource([=] { return TDateHelper::TDate { y, m, d }; });
    }
    ~FixedToday() { TDateHelper::SetTodaySource({}); }
};

} // namespace

TEST(DateHelper, CheckDate)
{
    FixedToday today(2024, 3, 15);
    struct Case {
        const char* text;
        bool allowYM;
        int result;
    } cases[] = {
        { "20000229", true, 0 }, // divisible by 400
        { "19960229", true, 0 }, // divisible by 4, not by 100
        { "19000229", true, -1 }, // divisible by 100, not by 400
        { "19970229", true, -1 },
        { "19970228", true, 0 },
        { "20230431", true, -1 }, // 31 April
        { "20230430", true, 0 },
        { "20231231", true, 0 },
        { "20231301", true, -1 },
        { "20230001", true, -1 },
        { "20230100", true, -1 },
        { "20240315", true, 1 }, // today
        { "20240314", true, 0 }, // yesterday
        { "20250101", true, 1 }, // next year
        { "202403", true, 0 }, // first of the current month, before today
        { "202404", true, 1 },
        { "202313", true, -1 },
        { "202300", true, -1 },
        { "202403", false, -1 },
        { "2024031", true, -1 }, // seven digits
        { "2024", true, -1 },
        { "", true, -1 },
        { "2024031A", true, -1 },
        { "$13268A8", true, -1 }, // a number, but no date text
        { " 0080808", true, -1 },
        { "+0080808", true, -1 },
        { "-0080808", true, -1 },
        { "0x123456", true, -1 },
        { "20240315 ", true, -1 },
        { "２０２４０３１５", true, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDateHelper::CheckDate(c.text, c.allowYM), c.result) << "'" << c.text << "'";

    // The same texts are still integers for the number check.
    EXPECT_TRUE(TStringHelper::IsInteger("$13268A8"));
    EXPECT_TRUE(TStringHelper::IsInteger(" 0080808"));
    EXPECT_TRUE(TStringHelper::IsInteger("+0080808"));
}

TEST(DateHelper, CheckBirthDate)
{
    struct Case {
        int y, m, d; // today
        const char* text;
        int result;
    } cases[] = {
        { 2024, 3, 15, "17991231", -1 }, // before the year 1800
        { 2024, 3, 15, "18000101", 0 },
        { 2024, 3, 15, "20240316", -1 }, // tomorrow
        { 2024, 3, 15, "20240315", 1 }, // today
        { 2024, 3, 15, "19800704", 0 },
        { 2024, 3, 15, "19800230", -1 },
        { 2024, 3, 15, "202403", 0 }, // the current month, after its first day
        { 2024, 3, 1, "202403", 1 }, // the current month on its first day
        { 2024, 3, 15, "202404", -1 },
        { 2024, 3, 15, "", -1 },
        { 2024, 3, 15, "$13268A8", -1 },
        { 2024, 3, 15, " 0080808", -1 },
        { 2024, 3, 15, "+0080808", -1 },
        { 2024, 3, 15, "1980070A", -1 },
    };
    for (const auto& c : cases) {
        FixedToday today(c.y, c.m, c.d);
        EXPECT_EQ(TDateHelper::CheckBirthDate(c.text, true), c.result) << "'" << c.text << "' on " << c.m << "/" << c.d;
    }
}

TEST(DateHelper, TodayInEveryForm)
{
    {
        FixedToday today(2024, 3, 5);
        EXPECT_EQ(TDateHelper::GetToday(), "20240305");
        EXPECT_EQ(TDateHelper::GetNowText(0), "2024.03");
        EXPECT_EQ(TDateHelper::GetNowText(1), "2024.3.5");
        EXPECT_EQ(TDateHelper::GetNowText(2), "2024年3月");
        EXPECT_EQ(TDateHelper::GetNowText(3), "2024年3月5日");
        EXPECT_EQ(TDateHelper::GetNowText(4), "20240305");
        EXPECT_EQ(TDateHelper::GetNowText(5), "");
        EXPECT_EQ(TDateHelper::GetNowText(255), "");
    }
    {
        FixedToday today(2023, 12, 31);
        EXPECT_EQ(TDateHelper::GetNowText(3), "2023年12月31日");
        EXPECT_EQ(TDateHelper::GetNowText(1), "2023.12.31");
    }
    // The computer's own date once the test's source is gone.
    const std::string real = TDateHelper::GetToday();
    ASSERT_EQ(real.size(), 8u);
    EXPECT_EQ(TDateHelper::CheckDate(real, true), 1);
    EXPECT_GT(real, "20240101");
}

TEST(DateHelper, FormatDate)
{
    struct Case {
        const char* text;
        int kind;
        const char* result;
    } cases[] = {
        { "20240305", 0, "2024.03" }, { "20240305", 1, "2024.03.05" }, { "20240305", 2, "2024年3月" },
        { "20240305", 3, "2024年3月5日" }, { "20240305", 4, "20240305" }, { "20240305", 5, "2024-03-05" },
        { "20240305", 9, "20240305" }, { "202403", 0, "2024.03" }, { "202403", 1, "2024.03" },
        { "202403", 2, "2024年3月" }, { "202403", 3, "2024年3月" }, { "20241015", 3, "2024年10月15日" },
        { "20241015", 2, "2024年10月" }, { "2024", 0, "2024" }, { "2024", 3, "2024" }, { "", 1, "" },
        { "abc", 4, "abc" }, { "不详日期文字", 1, "不详日期文字" }, // no date: whole characters stay as they are
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDateHelper::FormatDate(c.text, static_cast<std::uint8_t>(c.kind)), c.result)
            << c.text << " kind " << c.kind;
}

TEST(DateHelper, GetAgeAt)
{
    struct Case {
        const char* birth;
        const char* ref;
        int age;
    } cases[] = {
        { "19900315", "20200315", 30 }, // the birthday
        { "19900315", "20200314", 29 }, // the day before
        { "199003", "202003", 30 }, { "199003", "202002", 29 }, { "1990", "2020", 30 },
        { "19900315", "2020", 30 }, // precision of the shorter text
        { "19900315", "202002", 29 }, { "1990", "20200101", 30 }, { "199012", "20200101", 29 },
        { " 19900315 ", "20200315", 30 }, { "09900315", "20200315", 0 }, // leading 0
        { "19903", "20200315", 0 }, { "1990031", "20200315", 0 }, { "", "20200315", 0 }, { "", "", 0 },
        { "19900315", "2020031", 0 }, { "19900315", "0020", 0 }, { "$13268A8", "20200315", 0 },
        { "+1990031", "20200315", 0 }, { "1990031A", "20200315", 0 },
        { "20210316", "20200315", -1 }, // born between one and two years later
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDateHelper::GetAgeAt(c.birth, c.ref), c.age) << "'" << c.birth << "' at '" << c.ref << "'";
}

TEST(DateHelper, GetAgeUpToToday)
{
    FixedToday today(2024, 3, 15);
    EXPECT_EQ(TDateHelper::GetAge("19940315"), 30);
    EXPECT_EQ(TDateHelper::GetAge("19940316"), 29);
    EXPECT_EQ(TDateHelper::GetAge("199403"), 30);
    EXPECT_EQ(TDateHelper::GetAge("199404"), 29);
    EXPECT_EQ(TDateHelper::GetAge("1994"), 30);
    EXPECT_EQ(TDateHelper::GetAgeAt("19940315", ""), 30);
    EXPECT_EQ(TDateHelper::GetAge(""), 0);
}

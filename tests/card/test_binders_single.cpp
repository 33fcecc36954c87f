// The binders of the single-record sets: contact data (A37), entry dates (A29) and retirement (A31) on the
// shipped card template, without a window.

#include "test_binder_fixture.h"
#include "uA29Common.h"
#include "uA31Common.h"
#include "uA37Common.h"

namespace {

using bindertest::BinderTest;
using bindertest::CheckCase;

class SingleBinderTest : public BinderTest { };

TEST_F(SingleBinderTest, ContactChecks)
{
    TA37Common binder(&sheet);
    binder.FSet = &Set("A37");
    ExpectCases(
        {
            { { { "A3708", "@" } }, "", "" },
            { { { "A3708", "a@b.cn" }, { "A3707A", "010-6830.1234" }, { "A3707B", " 123 " } }, "", "" },
            { { { "A3708", "ab.cn" } }, "邮箱输入错误！", "A3708" },
            { { { "A3707A", "123 456" } }, "办公电话输入错误！", "A3707A" },
            { { { "A3707A", "-.-." } }, "", "" },
            { { { "A3707A", "１２３" } }, "办公电话输入错误！", "A3707A" },
            { { { "A3707B", "12a" } }, "住宅电话输入错误！", "A3707B" },
            { { { "A3707E", "分机1" } }, "秘书电话输入错误！", "A3707E" },
            // The first failing rule wins.
            { { { "A3708", "x" }, { "A3707A", "x" } }, "邮箱输入错误！", "A3708" },
        },
        [&] { return binder.CheckData(); });
}

TEST_F(SingleBinderTest, EntryDateChecks)
{
    TA29Common binder(&sheet);
    binder.FSet = &Set("A29");
    ExpectCases(
        {
            { { { "A2904", "20300101" }, { "A2950", "199203" }, { "A2951", "19920305" } }, "", "" },
            { { { "A2904", "20230230" } }, "“进入本单位日期”格式不正确,正确格式如19920305或199203", "A2904" },
            { { { "A2950", "1992" } }, "“进入公务员队伍时间”格式不正确,正确格式如19920305或199203", "A2950" },
            { { { "A2951", "1992030" } }, "“公务员登记时间”格式不正确,正确格式如19920305或199203", "A2951" },
            { { { "A2951", "199213" } }, "“公务员登记时间”格式不正确,正确格式如19920305或199203", "A2951" },
            { { { "A2904", " 199203" } }, "“进入本单位日期”格式不正确,正确格式如19920305或199203", "A2904" },
        },
        [&] { return binder.CheckData(); });
}

TEST_F(SingleBinderTest, RetirementCheck)
{
    TA31Common binder(&sheet);
    binder.FSet = &Set("A31");
    const std::string message = "离退批准日期格式不正确！只能输入6位或者8位有效日期，如：197812或者19781112";
    ExpectCases(
        {
            { { { "A3104", "20250101" } }, "", "" },
            { { { "A3104", "201913" } }, message, "A3104" },
            { { { "A3104", "2019-1-1" } }, message, "A3104" },
        },
        [&] { return binder.CheckData(); });
}

TEST_F(SingleBinderTest, ContactRoundTrip)
{
    Store("A37", 0, { { "A3707A", "010-1234" }, { "A3708", "li@example.cn" }, { "A3714", "100000" } });
    TA37Common binder(&sheet);
    binder.FSet = &Set("A37");
    binder.ShowSetOnCard();
    EXPECT_EQ("010-1234", Text("A3707A"));
    EXPECT_EQ("100000", Text("A3714"));
    Put("A3707B", "6543.21");
    Put("A3708", "");

    const auto outcome = Run([&] { return binder.SaveData(); });
    EXPECT_TRUE(outcome.Result);
    EXPECT_TRUE(outcome.Messages.empty());
    EXPECT_EQ("010-1234", Value("A37", 0, "A3707A"));
    EXPECT_EQ("6543.21", Value("A37", 0, "A3707B"));
    EXPECT_EQ("", Value("A37", 0, "A3708"));
    EXPECT_EQ(key, Value("A37", 0, "A0000")) << "the key stays as loaded";
    EXPECT_TRUE(Posted("A37", 0));
}

TEST_F(SingleBinderTest, FailedCheckReadsNothing)
{
    TA37Common binder(&sheet);
    binder.FSet = &Set("A37");
    Put("A3707A", "12345");
    Put("A3708", "nobody");
    const auto outcome = Run([&] { return binder.SaveData(); });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ("A3708", outcome.Current);
    EXPECT_EQ("", Value("A37", 0, "A3707A"));
    EXPECT_FALSE(Posted("A37", 0));

    TA29Common dates(&sheet);
    dates.FSet = &Set("A29");
    Put("A2904", "19920230");
    EXPECT_FALSE(Run([&] { return dates.SaveData(); }).Result);
    EXPECT_FALSE(Posted("A29", 0));
    Put("A2904", "199202");
    EXPECT_TRUE(Run([&] { return dates.SaveData(); }).Result);
    EXPECT_EQ("199202", Value("A29", 0, "A2904"));
    EXPECT_TRUE(Posted("A29", 0));
}

TEST_F(SingleBinderTest, RetirementSetsTheServiceStatus)
{
    TA31Common binder(&sheet);
    binder.FSet = &Set("A31");
    struct Case {
        std::string Category, Code, Approved, Status;
    };
    const Case cases[] = {
        { "", "", "", "1" }, { "", "", "20200101", "2" }, { "退休", "1", "", "2" }, { "退休", "1", "202001", "2" },
        { "", "", "", "1" }, // both cleared again: in service
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Category + "/" + c.Approved);
        Put("A3101", c.Category, c.Code);
        Put("A3104", c.Approved);
        ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
        EXPECT_EQ(c.Code, Value("A31", 0, "A3101")) << "a coded cell is read by its code";
        EXPECT_EQ(c.Status, A01("A0163"));
        EXPECT_TRUE(Posted("A01", 0));
        EXPECT_TRUE(Posted("A31", 0));
    }
    // A failing date changes neither the set nor the status.
    Put("A3104", "2020");
    EXPECT_FALSE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_EQ("1", A01("A0163"));
}

} // namespace

// The basic-data binder on the card's cells: the rules that let a record pass, the party text, and the summaries
// written at save.

#include "test_card_fixture.h"

#include "uA01Common.h"

using namespace cardtest;

namespace {

class A01Common : public ::testing::Test {
protected:
    void SetUp() override
    {
        card.NewPerson();
        binder.FSet = card.SetA01;
        Put("A0101", "王五");
        Put("A0107", "19800101");
        Put("A0184", "110101198001011234");
    }
    void Put(const std::string& Name, const std::string& TextValue, const std::string& CodeValue = {})
    {
        int c = 0, r = 0;
        ASSERT_TRUE(Cell(Name, c, r)) << Name;
        card.Sheet().SetCellText(c, r, 0, TextValue);
        card.Sheet().SetCellHiddenValue(c, r, 0, CodeValue);
    }
    CardEnvironment env;
    TCardLogic card;
    TA01Common binder { &card.Sheet() };
};

TEST_F(A01Common, RecordsThatPass)
{
    struct Case {
        const char* Cell;
        const char* Value;
    };
    const Case cases[] = {
        { "A0107", "198001" }, // a month before today
        { "A0134", "" },
        { "A0134", "20240614" },
        { "A0184", "ABCDEFGHIJKLMNO" }, // 15 characters of any kind
        { "A0184", "一二三四五六七八九" }, // 18 bytes
        { "A01K03", "3" },
        { "A01K03", " 3 " },
    };
    for (const Case& c : cases) {
        SetUp();
        Put(c.Cell, c.Value);
        Services::ScriptedAnswers boxes;
        EXPECT_TRUE(binder.CheckBaseInfo()) << c.Cell << " " << c.Value;
        EXPECT_TRUE(binder.CheckParty()) << c.Cell << " " << c.Value;
        EXPECT_TRUE(boxes.ShownList().empty()) << c.Cell << " " << c.Value;
    }
}

TEST_F(A01Common, BlankNameAndSeventeenCharacterNumberFail)
{
    Put("A0101", "   ");
    Services::ScriptedAnswers boxes;
    boxes.Box(Services::Answer::Ok).Box(Services::Answer::Ok);
    EXPECT_FALSE(binder.CheckBaseInfo());
    Put("A0101", "王五");
    Put("A0184", "11010119800101123");
    EXPECT_FALSE(binder.CheckBaseInfo());
    ASSERT_EQ(boxes.ShownList().size(), 2u);
    EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "人员姓名不能为空！");
    EXPECT_EQ(boxes.ShownList()[1].text.toStdString(), "身份证号只能为15位或者18位！");
}

TEST_F(A01Common, ABlankSexIsNoSex)
{
    Put("A0104", " ");
    Services::ScriptedAnswers boxes;
    boxes.Box(Services::Answer::Ok);
    EXPECT_FALSE(binder.CheckBaseInfo());
    ASSERT_EQ(boxes.ShownList().size(), 1u);
    EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "人员性别不能为空！");
}

TEST_F(A01Common, PartyText)
{
    struct Case {
        const char* First;
        const char* Second;
        const char* Third;
        const char* Joined;
        const char* Text;
    };
    const Case cases[] = {
        { "中共党员", "", "", "19980701", "1998.07" },
        { "中共党员", "九三学社", "", "19980701", "九三(1998.07)" },
        { "九三学社", "", "", "", "（九三）" },
        { "民盟盟员", "九三学社", "台盟盟员", "", "（民盟盟员、九三、台盟盟员）" },
        { "", "", "", "", "" },
        { "中共党员", "", "", "199807", "1998.07" },
    };
    for (const Case& c : cases) {
        Put("A0141A", c.First);
        Put("A0141B", c.Second);
        Put("A0141C", c.Third);
        Put("A0144", c.Joined);
        EXPECT_EQ(binder.BuildPartyText(), c.Text) << c.First << c.Second << c.Third << c.Joined;
    }
    EXPECT_EQ(TA01Common::GetPartyShortName("九三学社"), "九三");
    EXPECT_EQ(TA01Common::GetPartyShortName("九三学社 "), "九三学社 ");
}

TEST_F(A01Common, SaveDataReadsTheCellsAndDerivesTheSummaries)
{
    Put("A0101", "欧阳修");
    Put("A0104", "女", "2");
    Put("A0117", "回族", "03");
    Put("A0141A", "九三学社", "10");
    Put("JL", "shown lines");
    card.JLText = "1998.09--2002.07 大学";
    binder.PJLText = &card.JLText;
    binder.SaveData();
    TCommonStru& a01 = *card.SetA01;
    a01.First();
    EXPECT_EQ(a01.FieldByName("A0101").GetValue(), "欧阳修");
    EXPECT_EQ(a01.FieldByName("A0101A").GetValue(), "OYX");
    EXPECT_EQ(a01.FieldByName("A0104").GetValue(), "2");
    EXPECT_EQ(a01.FieldByName("A0104A").GetValue(), "女");
    EXPECT_EQ(a01.FieldByName("A0117").GetValue(), "03");
    EXPECT_EQ(a01.FieldByName("A0117A").GetValue(), "回族");
    EXPECT_EQ(a01.FieldByName("RDSJ").GetValue(), "（九三）");
    EXPECT_EQ(a01.FieldByName("XGSJ").GetValue(), "20240615");
    EXPECT_EQ(a01.FieldByName("JL").GetValue(), "1998.09--2002.07 大学");
    EXPECT_TRUE(a01.IsRowUnchanged()) << "posted";
}

} // namespace

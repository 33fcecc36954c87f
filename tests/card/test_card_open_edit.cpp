// Text typed into a cell of the card window and not yet finished with Enter or Tab, when the clerk presses a
// command that leaves the person: the entry is finished first, so the card asks, and the answer decides what is
// stored. Driven through the window's buttons and the view's editor, checked in the database.

#include "test_card_fixture.h"

#include "sheet/SheetView.h"
#include "uFrmPelkInfo.h"

#include <QPushButton>
#include <QTest>

using namespace cardtest;
using Services::Answer;

namespace {

StoredPerson Person(const std::string& Name, int Number)
{
    StoredPerson p;
    char id[19];
    std::snprintf(id, sizeof id, "32010219720815%04d", Number);
    p.A01 = { { "A0101", Name }, { "A0104", "1" }, { "A0107", "19720815" }, { "A0117", "01" }, { "A0111A", "江苏南京" },
        { "A0184", id }, { "A0127A", "健康" } };
    return p;
}

std::string StoredBirthplace(const std::string& Key)
{
    const auto rows = StoredRows(Key, "A01");
    return rows.empty() ? std::string("<no person>") : rows[0].at("A0111A");
}

enum class Command { Close, Previous, Next, Add };

QPushButton* ButtonOf(TFrmPelkInfo& Form, Command C)
{
    switch (C) {
    case Command::Close:
        return Form.RzBitBtn4;
    case Command::Previous:
        return Form.btnUp;
    case Command::Next:
        return Form.btnDown;
    case Command::Add:
        return Form.rzadd;
    }
    return nullptr;
}

class CardOpenEdit : public ::testing::Test {
protected:
    CardEnvironment env;
};

TEST_F(CardOpenEdit, AnUnfinishedEntryIsAskedAboutBeforeTheCardLeavesThePerson)
{
    struct Case {
        Command C;
        Answer A;
        const char* What;
    };
    const Case cases[] = {
        { Command::Close, Answer::Yes, "关闭 是" },
        { Command::Close, Answer::No, "关闭 否" },
        { Command::Close, Answer::Cancel, "关闭 取消" },
        { Command::Previous, Answer::Yes, "上一位 是" },
        { Command::Previous, Answer::No, "上一位 否" },
        { Command::Previous, Answer::Cancel, "上一位 取消" },
        { Command::Next, Answer::Yes, "下一位 是" },
        { Command::Next, Answer::No, "下一位 否" },
        { Command::Next, Answer::Cancel, "下一位 取消" },
        { Command::Add, Answer::Yes, "增加 是" },
        { Command::Add, Answer::No, "增加 否" },
        { Command::Add, Answer::Cancel, "增加 取消" },
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const StoredPerson first = Person("甲", ++number);
        const StoredPerson second = Person("乙", ++number);
        Store(first);
        Store(second);
        // The card shows the second person for 上一位, else the first.
        const StoredPerson& shown = c.C == Command::Previous ? second : first;
        const StoredPerson& other = c.C == Command::Previous ? first : second;

        TFrmPelkInfo form;
        form.Card().PersonKeys = { first.Key, second.Key };
        form.Card().PersonIndex = c.C == Command::Previous ? 1 : 0;
        form.LoadPerson(shown.Key);
        form.resize(1180, 860);
        form.show();
        testsupport::ProcessEvents(20);
        SheetModel& sheet = form.Card().Sheet();

        int col = 0, row = 0;
        ASSERT_TRUE(Cell("A0111A", col, row));
        sheet.UserSelectCell(col, row);
        form.Cell1->setFocus();
        QTest::keyClicks(form.Cell1, "Lost");
        ASSERT_TRUE(sheet.IsEditing()) << "the entry is still open";
        ASSERT_EQ(sheet.GetEditText(), "Lost");
        EXPECT_EQ(Text(sheet, "A0111A"), "江苏南京") << "not in the cell yet";

        ThreeWayAnswers ask({ c.A });
        Services::ScriptedAnswers boxes;
        boxes.Box(Answer::Ok); // "保存成功！"
        QTest::mouseClick(ButtonOf(form, c.C), Qt::LeftButton);
        testsupport::ProcessEvents(5);

        ASSERT_EQ(ask.Asked, (std::vector<std::string> { "保存提示: 当前人员信息已经被修改，您是否保存？" }));
        const bool leaves = c.A == Answer::No;
        EXPECT_EQ(form.isVisible(), !(leaves && c.C == Command::Close));
        if (leaves && c.C == Command::Add)
            EXPECT_EQ(form.Card().StateText, "增加状态");
        else if (leaves && c.C != Command::Close)
            EXPECT_EQ(form.Card().PersonKey, other.Key);
        else
            EXPECT_EQ(form.Card().PersonKey, shown.Key) << "the card stays on the person";
        if (c.A == Answer::Cancel) {
            EXPECT_FALSE(sheet.IsEditing());
            EXPECT_EQ(Text(sheet, "A0111A"), "Lost") << "the typed text stays on the card";
            EXPECT_FALSE(form.Card().Unchanged);
        }
        if (c.A == Answer::Yes) {
            ASSERT_EQ(boxes.ShownList().size(), 1u);
            EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "保存成功！");
        } else {
            EXPECT_TRUE(boxes.ShownList().empty());
        }
        EXPECT_EQ(StoredBirthplace(shown.Key), c.A == Answer::Yes ? "Lost" : "江苏南京");
        EXPECT_EQ(StoredBirthplace(other.Key), "江苏南京");

        SetYesNoCancelAsk([](const QString&, const QString&) { return Answer::No; });
        form.close();
    }
}

TEST_F(CardOpenEdit, SavingTakesTheUnfinishedEntryWithTheCardsCuts)
{
    const StoredPerson p = Person("丙", 1);
    Store(p);
    TFrmPelkInfo form;
    form.Card().PersonKeys = { p.Key };
    form.Card().PersonIndex = 0;
    form.LoadPerson(p.Key);
    form.show();
    testsupport::ProcessEvents(20);
    SheetModel& sheet = form.Card().Sheet();
    int col = 0, row = 0;
    ASSERT_TRUE(Cell("A0101", col, row));
    sheet.UserSelectCell(col, row);
    form.Cell1->setFocus();
    QTest::keyClicks(form.Cell1, "A.B C");
    ASSERT_TRUE(sheet.IsEditing());

    Services::ScriptedAnswers boxes;
    boxes.Box(Answer::Ok);
    QTest::mouseClick(form.rzsave, Qt::LeftButton);
    ASSERT_EQ(boxes.ShownList().size(), 1u);
    EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "保存成功！");
    EXPECT_EQ(StoredRows(p.Key, "A01").at(0).at("A0101"), "A·BC") << "the name's entry rules applied";
    form.Card().LoadPerson(p.Key);
    form.close();
    EXPECT_FALSE(form.isVisible());
}

} // namespace

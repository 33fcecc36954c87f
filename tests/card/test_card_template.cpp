// The shipped card template Table/pelk.cll held against the record model (Db/lumo.xml) and against what the
// card's code expects of its cells: names, record rows, hidden rows, merges, block buttons and posts, and a
// picture of the empty card for a reviewer (build/artifacts/card-empty.png).

#include "QtSupport.h"
#include "TestSupport.h"
#include "UBaseCommon.h"
#include "sheet/SheetView.h"
#include "uPsnStru.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The path starts at the source directory, so the tests load the file kept in the tree, and the
// generator test compares its output with that same file.
fs::path ShippedTemplate()
{
    return testsupport::SourceDir() / "data" / "Table" / "pelk.cll";
}

// Record rows of the card per multi-record set.
const std::map<std::string, int> kCardRows = {
    { "A06", 4 },
    { "A61", 15 },
    { "A60", 7 },
    { "A08", 6 },
    { "A02", 20 },
    { "A14Z3", 10 },
    { "A11", 10 },
};
const std::vector<std::string> kSingleSets = { "A01", "A37", "A29", "A31" };

// The cells of one record that the binders and the card window read and write.
const std::map<std::string, std::vector<std::string>> kRecordCells = {
    { "A06", { "A0601", "A0604", "A0607", "A0611" } },
    { "A61", { "A6101", "A6103" } },
    { "A60", { "A6003", "A6001", "A6005" } },
    { "A08", { "A0837", "A0801B", "A0802B", "A0827", "A0814", "A0804", "A0807", "A0808", "A0881" } },
    { "A02",
        { "A0201", "A0215B", "A0221", "A0219", "A0248", "A0229", "A0251", "A0243", "A0245", "A0201D", "A02SORTID",
            "A0251D", "A0271", "A0265", "A0267", "A0291", "A0292", "A0293", "A0201DA", "A0288", "A0222" } },
    { "A14Z3", { "A14Z304B", "A14Z314", "A14Z315", "A14Z328", "A14Z311A", "A14Z307", "A14Z324" } },
    { "A11", { "A1131", "A1101", "A1109", "A1111", "A1114", "A1121", "A1127", "A1104", "A1151" } },
};

// Cells of the single-record sets that the binders and the card window use by name.
const std::vector<std::string> kSingleCells = { "A0101", "A0104", "A0107", "A0117", "A0134", "A0141A", "A0141B",
    "A0141C", "A0144", "A0127A", "A0160", "A0184", "A01K03", "A0196", "A0192", "A0192A", "QRZXL", "QRZXLXX", "QRZXW",
    "QRZXWXX", "ZZXL", "ZZXLXX", "ZZXW", "ZZXWXX", "JCQK", "NDKHJG", "JL", "A3708", "A3707A", "A3707B", "A3707E",
    "A3714", "A2904", "A2950", "A2951", "A3101", "A3104" };

// This list is checked in both directions: each name here must be in the template, and a template
// name beginning with "btn_" that is not here fails as an unknown button. A new button therefore
// needs an entry here too.
const std::vector<std::string> kButtons = { "btn_ZW", "btn_UJC", "btn_UNDKH", "btn_A0196", "btn_NDKHJG", "btn_JCQK",
    "btn_PXQK", "btn_JTCY", "btn_A08", "btn_A0192" };

// Fields of A01 that binders derive during a save before the basic data are read back from the cells: a cell
// would overwrite them with the text it showed since the load.
const std::vector<std::string> kForbidden = { "A0163", "A0148", "A0149", "A0195" };

// Block buttons: the button's line follows the record lines; it reveals the hidden lines above it one by one.
struct BlockButton {
    const char* Name;
    int Size; // record lines of the block
    const char* Set;
    const char* FirstField; // the field of column C
    // Records count on from left to right, so line n of a block starts with record n * PerLine.
    int PerLine; // records on one line
};
// Size times PerLine equals the set's count in kCardRows and must be kept so. For btn_NDKHJG, 5
// lines of 3 records make the 15 records of A61, and column C then holds A6101_0, A6101_3,
// A6101_6, A6101_9 and A6101_12.
const BlockButton kBlockButtons[] = {
    { "btn_A0196", 4, "A06", "A0601", 1 },
    { "btn_NDKHJG", 5, "A61", "A6101", 3 },
    { "btn_JCQK", 10, "A14Z3", "A14Z304B", 1 },
    { "btn_PXQK", 10, "A11", "A1131", 1 },
    { "btn_JTCY", 7, "A60", "A6001", 1 },
    { "btn_A08", 6, "A08", "A0837", 1 },
};

// Changes the ASCII letters a to z only. Bytes of multi-byte characters lie outside that range and
// pass through unchanged.
std::string Upper(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    return s;
}

// Accepts digits only. A bare std::stoi would skip leading blanks, take a sign and ignore trailing
// text, so "3x" would pass as record 3.
bool IsNumber(const std::string& s)
{
    // Without this test the loop would run zero times and an empty record number, as in "A0601_",
    // would count as a number.
    if (s.empty())
        return false;
    for (char ch : s)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

class CardTemplateTest : public ::testing::Test {
protected:
    // The model is loaded once and shared by the tests of the suite, which only read it. A test
    // that changed it would affect the tests run after it.
    static void SetUpTestSuite()
    {
        model_ = new TPsnStru();
        model_->LoadFromFile((testsupport::SourceDir() / "data" / "Db" / "lumo.xml").string(), false);
    }
    static void TearDownTestSuite()
    {
        delete model_;
        model_ = nullptr;
    }

    // Each test gets a freshly loaded sheet and a list of its named cells. A failed load is a
    // fatal failure in SetUp, so the test body is then not run on an empty sheet.
    void SetUp() override
    {
        // The cell maps are global and not part of the fixture, so maps left by an earlier test
        // are dropped before this sheet is opened.
        FreeCellMaps();
        ASSERT_NO_THROW(OpenCardTemplate(sheet, ShippedTemplate().string()));
        for (const auto& cell : sheet.NamedCells())
            named.push_back(cell);
    }
    void TearDown() override { FreeCellMaps(); }

    // The set a cell name belongs to: the set whose id begins the name, else A01 (its summary cells).
    static std::string SetOf(const std::string& key)
    {
        // The longest matching id wins, whatever the order of the sets in the model. "A14Z304B_2"
        // begins with A14Z3 and would also begin with an id A14; the longer one is kept. The
        // comparison is case-sensitive, unlike Has and Find.
        std::string best;
        for (int i = 0; i < model_->StruCount(); ++i) {
            const std::string& id = model_->GetStru(i)->TableId();
            if (key.rfind(id, 0) == 0 && id.size() > best.size())
                best = id;
        }
        // Names that begin with no set id, such as QRZXL or JCQK, end up here and are then looked
        // up as fields of A01.
        return best.empty() ? "A01" : best;
    }

    // Both sides are compared in upper case, and the cell's name first goes through CellKeyName,
    // so the caller passes the plain key and not the raw name from the template.
    bool Has(const std::string& key) const
    {
        for (const auto& cell : named)
            if (Upper(CellKeyName(cell.name)) == Upper(key))
                return true;
        return false;
    }

    // Answers the first match, or null when there is none, so callers assert on the result before
    // using it. The pointer leads into the vector named and holds only while that vector is
    // unchanged.
    const SheetModel::NamedCell* Find(const std::string& key) const
    {
        for (const auto& cell : named)
            if (Upper(CellKeyName(cell.name)) == Upper(key))
                return &cell;
        return nullptr;
    }

    // Answers a name only at the top left cell of a range. In a range over columns 3 to 5 column 3
    // gives the name and columns 4 and 5 give an empty string, so a scan along a row meets a
    // merged cell once.
    std::string NameAt(int c, int r) const
    {
        const SheetRange range = sheet.MergedRange(c, r);
        if (range.c1 != c || range.r1 != r)
            return {};
        return sheet.GetCellName(c, r);
    }

    static TPsnStru* model_;
    SheetModel sheet;
    std::vector<SheetModel::NamedCell> named;
};

TPsnStru* CardTemplateTest::model_ = nullptr;

TEST_F(CardTemplateTest, EveryNameIsAFieldOfItsSetOrAKnownSpecialCell)
{
    // SetOf falls back to A01, so without this set the lookups below would have nothing to search.
    ASSERT_NE(nullptr, model_->FindStru("A01"));
    for (const auto& cell : named) {
        const std::string key = CellKeyName(cell.name);
        SCOPED_TRACE(cell.name);
        // These two cells are filled by the card itself and are exempt from the field check.
        if (key == "photo" || key == "JL")
            continue;
        if (key.rfind("btn_", 0) == 0) {
            EXPECT_NE(kButtons.end(), std::find(kButtons.begin(), kButtons.end(), key)) << "unknown button";
            continue;
        }
        const std::string set = SetOf(key);
        const TCommonStru* stru = model_->FindStru(set);
        ASSERT_NE(nullptr, stru);
        const auto rows = kCardRows.find(set);
        // A set without an entry in kCardRows has one record, so the whole key is the field name
        // and no record number is split off.
        if (rows == kCardRows.end()) {
            EXPECT_NE(nullptr, stru->FindField(key)) << "not a field of " << set;
            continue;
        }
        // The key splits at its first underscore: "A0601_3" gives field A0601 and record number 3.
        const std::size_t bar = key.find('_');
        ASSERT_NE(std::string::npos, bar) << "a cell of " << set << " needs its record number";
        const std::string field = key.substr(0, bar);
        const std::string n = key.substr(bar + 1);
        ASSERT_TRUE(IsNumber(n)) << "record number";
        // Record numbers start at 0, so the count is an exclusive limit: A06 with 4 rows allows 0
        // to 3.
        EXPECT_LT(std::stoi(n), rows->second) << "record beyond the card's rows of " << set;
        // The cell name carries the set's id in front, while the field in the model is plain
        // SORTID.
        if (field == "A02SORTID")
            EXPECT_NE(nullptr, stru->FindField("SORTID"));
        else
            EXPECT_NE(nullptr, stru->FindField(field)) << "not a field of " << set;
    }
}

// The counterpart of the name check: that test rejects names the model does not know, this one
// finds names that are absent.
TEST_F(CardTemplateTest, HoldsEveryCellTheCardUses)
{
    for (const auto& [set, fields] : kRecordCells)
        for (int n = 0; n < kCardRows.at(set); ++n)
            for (const auto& field : fields)
                EXPECT_TRUE(Has(field + "_" + std::to_string(n))) << field << "_" << n;
    for (const auto& name : kSingleCells)
        EXPECT_TRUE(Has(name)) << name;
    for (const auto& name : kButtons)
        EXPECT_TRUE(Has(name)) << name;
    EXPECT_TRUE(Has("photo"));
    // The reverse check: the template must not gain a cell for these fields.
    for (const auto& name : kForbidden)
        EXPECT_FALSE(Has(name)) << name;
    // The lists above require 701 record cells, 37 single cells, 10 buttons and the photo, 749
    // names in all. This is a coarse lower bound beside the checks by name.
    EXPECT_GE(named.size(), 740u);
}

// Has and Find stop at the first match, so a second cell with an equal key would never be reached
// by them.
TEST_F(CardTemplateTest, NamesAreUniqueIgnoringCaseAndAt)
{
    std::map<std::string, std::string> seen;
    for (const auto& cell : named) {
        const std::string key = Upper(CellKeyName(cell.name));
        // emplace leaves an existing entry alone, so on a repeat the iterator leads to the earlier
        // name and the message can show both.
        const auto [it, fresh] = seen.emplace(key, cell.name);
        EXPECT_TRUE(fresh) << cell.name << " repeats " << it->second;
    }
}

TEST_F(CardTemplateTest, NamesSitOnlyOnAnchorsAndNoMergeSpansRowsOfDifferentHiddenState)
{
    for (int r = 1; r <= sheet.GetRowCount(); ++r)
        for (int c = 1; c <= sheet.GetColCount(); ++c) {
            const SheetCell* raw = sheet.RawCell(c, r);
            // A position without a stored cell gives null. The raw cell is read because a name on
            // a covered cell of a merge is exactly what this loop looks for, and NameAt would
            // conceal it.
            if (raw && !raw->name.empty()) {
                const SheetRange range = sheet.MergedRange(c, r);
                EXPECT_TRUE(range.c1 == c && range.r1 == r) << raw->name << " is not on its range's anchor";
            }
        }
    // Each further row of a merge is compared with its first row. A merge within one row has
    // nothing to compare and passes.
    for (const SheetRange& range : sheet.MergedRanges())
        for (int r = range.r1 + 1; r <= range.r2; ++r)
            EXPECT_EQ(sheet.IsRowHidden(range.r1), sheet.IsRowHidden(r))
                << "merge at row " << range.r1 << " column " << range.c1;
}

TEST_F(CardTemplateTest, HiddenRowsAreExactlyTheRowsTheCardHidesAtEveryLoad)
{
    // The maps must be built first: HiddenCardRowNumbers takes no sheet, and CellTabOrder is read
    // at the end of the test.
    ASSERT_TRUE(BuildCellMaps(sheet));
    const std::vector<int> listed = HiddenCardRowNumbers();
    const std::set<int> computed(listed.begin(), listed.end());
    std::set<int> hidden;
    for (int r = 1; r <= sheet.GetRowCount(); ++r)
        if (sheet.IsRowHidden(r))
            hidden.insert(r);
    EXPECT_EQ(hidden, computed);
    // The set has swallowed repeats, so equal sizes prove that the list itself held none.
    EXPECT_EQ(listed.size(), computed.size()) << "a row listed twice";
    // Every hidden row holds record cells, so that data on it can show it again.
    EXPECT_FALSE(hidden.empty());
    // Each named cell must have its own place in the tab order, so the two counts agree.
    EXPECT_EQ(int(named.size()), CellTabOrder->Count());
}

TEST_F(CardTemplateTest, BlockButtonsRevealTheRecordLinesInOrder)
{
    for (const BlockButton& b : kBlockButtons) {
        SCOPED_TRACE(b.Name);
        const auto* button = Find(b.Name);
        ASSERT_NE(nullptr, button);
        const int r0 = button->row;
        EXPECT_FALSE(sheet.IsRowHidden(r0)) << "the button's line must be visible";
        EXPECT_TRUE(sheet.Cell(button->col, r0)->button);
        // Record line 0 directly above the window of the button; lines 1.. inside it, hidden.
        for (int line = 0; line < b.Size; ++line) {
            // The block ends on the row above the button. With 4 lines and the button on row 20
            // the lines are rows 16 to 19: row 16 is visible, and 17 to 19 are hidden until
            // revealed.
            const int r = r0 - b.Size + line;
            const std::string expected = std::string(b.FirstField) + "_" + std::to_string(line * b.PerLine);
            EXPECT_EQ(expected, CellKeyName(NameAt(3, r))) << "column C of record line " << line;
            EXPECT_EQ(line != 0, sheet.IsRowHidden(r)) << "record line " << line;
            for (int c = 1; c <= sheet.GetColCount(); ++c) {
                const std::string name = CellKeyName(NameAt(c, r));
                if (!name.empty()) {
                    // A line holds cells of its own set only, so revealing it brings up nothing
                    // that belongs to another block.
                    EXPECT_EQ(std::string(b.Set), SetOf(name)) << name << " on a line of " << b.Set;
                }
            }
        }
    }
}

TEST_F(CardTemplateTest, PostsTakeFiveLinesAroundTheirCategoryCell)
{
    // The 20 posts are the 20 records of A02 in kCardRows; both numbers have to change together.
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE("post " + std::to_string(k));
        const auto* category = Find("A0222_" + std::to_string(k));
        ASSERT_NE(nullptr, category);
        EXPECT_EQ(3, category->col);
        const int r = category->row;
        const std::string suffix = "_" + std::to_string(k);
        // The category cell is on the middle line, so a post covers two rows above it and two
        // below. Post 0 is visible and the others wait hidden.
        for (int row = r - 2; row <= r + 2; ++row) {
            EXPECT_EQ(k != 0, sheet.IsRowHidden(row)) << "row " << row;
            for (int c = 1; c <= sheet.GetColCount(); ++c) {
                const std::string name = NameAt(c, row);
                if (name.empty())
                    continue;
                const std::string key = CellKeyName(name);
                EXPECT_EQ("A02", SetOf(key)) << name;
                // The underscore in the suffix keeps numbers apart: "A0201_11" ends in "11", not
                // in "_1", so it is not taken for a cell of post 1.
                EXPECT_EQ(suffix, key.substr(key.size() - suffix.size())) << name;
                // Names beginning with "A02" on the first line would hide the line above at every load.
                if (row == r - 2) {
                    // The raw name is tested here, not the key. The key must still begin with A02
                    // to pass the set check above, so a name on this line needs something in front
                    // that CellKeyName removes.
                    EXPECT_NE(0u, name.rfind("A02", 0)) << name;
                }
            }
        }
        EXPECT_FALSE(NameAt(8, r - 2).empty()) << "the next-post button selects column H of the first line";
    }
}

TEST_F(CardTemplateTest, PhotoResumeAndFontsAreWhereTheCardExpectsThem)
{
    const auto* photo = Find("photo");
    ASSERT_NE(nullptr, photo);
    // The range is given as first column, first row, last column, last row: columns 22 to 26,
    // which are V to Z, and rows 1 to 4. It reaches the card's last column.
    EXPECT_EQ((SheetRange { 22, 1, 26, 4 }), sheet.MergedRange(photo->col, photo->row));
    EXPECT_EQ(26, sheet.GetColCount());

    const auto* jl = Find("JL");
    ASSERT_NE(nullptr, jl);
    const SheetRange range = sheet.MergedRange(jl->col, jl->row);
    int width = 0, height = 0;
    // The resume's cell is a merge, so its size is the sum of its columns and rows. The tolerance
    // of 20 leaves room for small changes of the layout.
    for (int c = range.c1; c <= range.c2; ++c)
        width += sheet.GetColWidth(c);
    for (int r = range.r1; r <= range.r2; ++r)
        height += sheet.GetRowHeight(1, r);
    EXPECT_NEAR(630, width, 20);
    EXPECT_NEAR(520, height, 20);
    EXPECT_FALSE(sheet.Cell(jl->col, jl->row)->wrap) << "the resume is laid out by the program";

    for (const auto& cell : named) {
        const SheetCell* c = sheet.Cell(cell.col, cell.row);
        EXPECT_EQ(cell.name == "JL" ? "仿宋_GB2312" : "宋体", c->font.family) << cell.name;
    }
}

TEST_F(CardTemplateTest, CodedCellsOfferTheirPicker)
{
    // A coded field can only be chosen: its cell is a picker button or a drop-down. The post name switches
    // between a coded and a free-text cell by the unit's category at run time.
    for (const auto& cell : named) {
        const std::string key = CellKeyName(cell.name);
        const std::string set = SetOf(key);
        const TCommonStru* stru = model_->FindStru(set);
        // The post name is left out because its kind of cell depends on the unit's category, as
        // told above.
        if (!stru || key.rfind("A0215B_", 0) == 0)
            continue;
        const std::size_t bar = key.find('_');
        // Only sets with several records carry a number to cut off. A name that is no field, such
        // as a button, finds nothing here and is passed over below.
        const TFieldInfo* field = stru->FindField(kCardRows.count(set) ? key.substr(0, bar) : key);
        if (!field || field->GetDataType() != atcod)
            continue;
        const SheetCell* c = sheet.Cell(cell.col, cell.row);
        EXPECT_TRUE(c->button || !c->dropItems.empty()) << cell.name;
        EXPECT_EQ(std::string::npos, cell.name.find('@')) << cell.name << ": a coded cell must keep its code";
    }
}

TEST_F(CardTemplateTest, TheCommittedFileIsTheGeneratorsOutput)
{
    // The comparison needs an interpreter, so a machine without one skips the test instead of
    // failing it.
    if (std::system("python3 --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // The generator writes into a temporary folder, so the shipped file stays untouched and can be
    // compared byte for byte.
    testsupport::TempDir dir;
    const std::string out = dir.File("pelk.cll");
    const std::string command
        = "python3 \"" + (testsupport::SourceDir() / "tools" / "gen_card_template.py").string() + "\" \"" + out + "\"";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(testsupport::ReadFileBytes(out), testsupport::ReadFileBytes(ShippedTemplate()))
        << "data/Table/pelk.cll was changed by hand: change tools/gen_card_template.py and run it";
}

TEST_F(CardTemplateTest, EmptyCardScreenshot)
{
    SheetView view(sheet);
    int width = 0, height = 0;
    for (int c = 1; c <= sheet.GetColCount(); ++c)
        width += sheet.GetColWidth(c);
    // Hidden rows take no space in the view; counting them would make the picture taller than the
    // card shown.
    for (int r = 1; r <= sheet.GetRowCount(); ++r)
        if (!sheet.IsRowHidden(r))
            height += sheet.GetRowHeight(1, r);
    // The frame takes its width on both sides, and 20 spare pixels keep scroll bars from being
    // needed.
    view.resize(width + 2 * view.frameWidth() + 20, height + 2 * view.frameWidth() + 20);
    view.show();
    // The view has to be laid out and painted before its scroll bar is read and the picture is
    // taken.
    testsupport::ProcessEvents(50);
    // A maximum of 0 means there is nothing left to scroll to.
    EXPECT_EQ(0, view.verticalScrollBar()->maximum()) << "the whole card is in view";
    const QString path = testsupport::SaveWidgetPng(&view, QStringLiteral("card-empty"));
    EXPECT_TRUE(fs::exists(path.toStdString()));
}

} // namespace

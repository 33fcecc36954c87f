#pragma once

// Shared set-up of the information-set binder tests, without a window: the shipped card template in a sheet
// model with its cell lists, the shipped record model as the active instance with every set padded to its card
// rows as the card does, a few small code tables and an organisation tree, and a fixed today (15 June 2024).
// Message boxes are answered and recorded through the program's message services.

#include "TestSupport.h"
#include "UBaseCommon.h"
#include "services/Services.h"
#include "uHelper.h"
#include "uOpenCode.h"
#include "uPsnStru.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bindertest {

// One cell as the test fills it: its name, the text it shows and the code it keeps.
struct CellValue {
    std::string Name;
    std::string Text;
    std::string Code {}; // empty for a cell without a code
};

// What one check did: its answer, the messages it showed and the card's current cell afterwards.
struct CheckOutcome {
    bool Result = false;
    std::vector<std::string> Messages;
    std::string Current; // the current cell's name without "@"
};

// A check case: cells filled on an empty card, the message expected ("" for none) and the cell it selects.
struct CheckCase {
    std::vector<CellValue> Cells;
    std::string Message;
    std::string Selected;
};

class BinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeCellMaps();
        OpenCardTemplate(sheet, (testsupport::SourceDir() / "data" / "Table" / "pelk.cll").string());
        ASSERT_TRUE(BuildCellMaps(sheet));
        psn.LoadFromFile((testsupport::SourceDir() / "data" / "Db" / "lumo.xml").string(), false);
        savedWorking = WorkingPackage;
        savedUseTransfer = UseTransferPackage;
        WorkingPackage = &psn;
        UseTransferPackage = false;

        savedCodes = OpenCodeStru;
        codes = std::make_unique<TOpenCodeStru>("/nonexistent/encode.db");
        codes->SetOrgTreeLoader([](pugi::xml_document& xml) {
            // 部 (unit) > 局 (unit) > 处 (department) > 组 (grouping) > 科 (department); 办公室 a department
            // directly under 部.
            pugi::xml_node root = xml.child("xml") ? xml.child("xml") : xml.append_child("xml");
            const struct {
                const char *Code, *Sup, *Caption, *Kind;
            } orgs[] = {
                { "001", "", "某部", "1" },
                { "001.001", "001", "某局", "1" },
                { "001.001.001", "001.001", "综合处", "2" },
                { "001.001.001.001", "001.001.001", "一组", "3" },
                { "001.001.001.001.001", "001.001.001.001", "一科", "2" },
                { "001.002", "001", "办公室", "2" },
            };
            for (const auto& org : orgs) {
                pugi::xml_node item = root.append_child("item");
                item.append_attribute("Code") = org.Code;
                item.append_attribute("SupCode") = org.Sup;
                item.append_attribute("Caption") = org.Caption;
                item.append_attribute("B0194") = org.Kind;
                item.append_attribute("CanChoose") = "1";
            }
        });
        OpenCodeStru = codes.get();
        AddTable("GB8561", { { "01", "高级工程师" }, { "02", "工程师" } });
        AddTable("QUALWAY", { { "1", "评审" } });
        AddTable("ASSESSRESULT", { { "1", "优秀" }, { "2", "称职" }, { "3", "基本称职" } });
        AddTable("GB4761", { { "10", "配偶" }, { "20", "儿子" } });
        AddTable("EDUCAT", { { "1", "全日制" }, { "2", "在职" }, { "3", "其他" } });
        AddTable("GB4658", { { "11", "研究生" }, { "21", "大学本科" }, { "31", "大学专科" } });
        AddTable("GB6864", { { "2", "博士" }, { "3", "硕士" }, { "4", "学士" } });
        AddTable("GB16835", { { "0301", "法学" }, { "0801", "工学" } });
        AddTable("POSTCAT", { { "01", "公务员、参照管理人员岗位" } });
        AddTable("POSTNAME", { { "1A", "处长" }, { "1B", "副处长" } });
        AddTable("POSTLEVEL", { { "0122", "正处级" }, { "0131", "副处级" }, { "0141", "科级" } });
        AddTable("YESNO", { { "0", "否" }, { "1", "是" } });
        AddTable("REWARD", { { "0103", "记三等功" }, { "0201", "警告" } });
        AddTable("RETIRECAT", { { "1", "退休" } });
        TDateHelper::SetTodaySource([] { return TDateHelper::TDate { 2024, 6, 15 }; });
        PadSets();
    }

    void TearDown() override
    {
        TDateHelper::SetTodaySource(nullptr);
        FreeCellMaps();
        OpenCodeStru = savedCodes;
        WorkingPackage = savedWorking;
        UseTransferPackage = savedUseTransfer;
    }

    void AddTable(const std::string& name, const std::vector<std::pair<std::string, std::string>>& items)
    {
        testsupport::FillCodeTable(*codes, name, items);
    }

    // Like the card: one A01 record of the person, every other set padded to its card rows, nothing posted.
    void PadSets()
    {
        static const std::map<std::string, int> rows = { { "A37", 1 }, { "A29", 1 }, { "A31", 1 }, { "A06", 4 },
            { "A61", 15 }, { "A60", 7 }, { "A08", 6 }, { "A02", 20 }, { "A14Z3", 10 }, { "A11", 10 } };
        for (int i = 0; i < psn.StruCount(); ++i)
            psn.GetStru(i)->ClearRows();
        TCommonStru& a01 = Set("A01");
        a01.Append();
        a01.FieldByName("A0000").SetValue(key);
        a01.PostRow();
        for (const auto& [id, count] : rows) {
            TCommonStru& set = Set(id);
            while (set.RowCount() < count) {
                set.Append();
                set.FieldByName("A0000").SetValue(key);
            }
            set.First();
        }
    }

    TCommonStru& Set(const std::string& id)
    {
        TCommonStru* set = psn.FindStru(id);
        if (!set)
            throw std::runtime_error("no set " + id);
        return *set;
    }

    // Record Row of a set takes the values as stored ones (posted).
    void Store(const std::string& id, int row, const std::map<std::string, std::string>& values)
    {
        TCommonStru& set = Set(id);
        set.SetRecNo(row);
        for (const auto& [field, value] : values)
            set.FieldByName(field).SetValue(value);
        set.PostRow();
        set.First();
    }

    std::string Value(const std::string& id, int row, const std::string& field)
    {
        TCommonStru& set = Set(id);
        const int keep = set.RecNo();
        set.SetRecNo(row);
        const std::string value = set.FieldByName(field).GetValue();
        set.SetRecNo(keep);
        return value;
    }
    std::string A01(const std::string& field) { return Value("A01", 0, field); }

    // True when record Row is among the posted rows of its set and has no pending change.
    bool Posted(const std::string& id, int row)
    {
        TCommonStru& set = Set(id);
        const TValueStru* record = set.GetRow(row);
        bool saved = false;
        for (int i = 0; i < set.SavedRowCount(); ++i)
            saved = saved || set.GetSavedRow(i) == record;
        bool unchanged = true;
        for (const TValueInfo& v : record->Values)
            unchanged = unchanged && v.Value == v.OldValue;
        return saved && unchanged;
    }

    void Put(const std::string& name, const std::string& text, const std::string& code = {})
    {
        int c = 0, r = 0;
        ASSERT_TRUE(FindCellPosition(name, c, r)) << name;
        sheet.SetCellText(c, r, 0, text);
        sheet.SetCellHiddenValue(c, r, 0, code);
    }
    void Put(const std::vector<CellValue>& cells)
    {
        for (const CellValue& cell : cells)
            Put(cell.Name, cell.Text, cell.Code);
    }
    std::string Text(const std::string& name)
    {
        int c = 0, r = 0;
        return FindCellPosition(name, c, r) ? sheet.GetCellText(c, r) : "<no cell " + name + ">";
    }
    std::string Code(const std::string& name)
    {
        int c = 0, r = 0;
        return FindCellPosition(name, c, r) ? sheet.GetCellHiddenValue(c, r) : "<no cell " + name + ">";
    }
    std::string CurrentName() { return CellKeyName(sheet.GetCellName(sheet.GetCurrentCol(), sheet.GetCurrentRow())); }

    // Empties every named cell but the buttons, as the card does before a load; the current cell goes to A0101.
    void ClearCard()
    {
        for (int i = 0; i < CellPositions->Count(); ++i) {
            const TcellPositioin* at = CellPositions->Objects(i);
            if (CellPositions->Strings(i).find("btn_") != std::string::npos)
                continue;
            sheet.SetCellText(at->Col, at->Row, 0, "");
            sheet.SetCellHiddenValue(at->Col, at->Row, 0, "");
        }
        int c = 0, r = 0;
        FindCellPosition("A0101", c, r);
        sheet.SelectCell(c, r);
    }

    // Runs a check with every message box answered, and records what it did.
    template <class F> CheckOutcome Run(F&& check)
    {
        Services::ScriptedAnswers answers;
        answers.Box(Services::Answer::Ok);
        CheckOutcome outcome;
        outcome.Result = check();
        for (const Services::Shown& shown : answers.ShownList()) {
            EXPECT_EQ("提示", shown.caption.toStdString());
            outcome.Messages.push_back(shown.text.toStdString());
        }
        outcome.Current = CurrentName();
        return outcome;
    }

    // Each case on a freshly cleared card: the check answers false with exactly its message and selects its cell,
    // or, for a case without message, answers true and shows nothing.
    template <class F> void ExpectCases(const std::vector<CheckCase>& cases, F&& check)
    {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const CheckCase& c = cases[i];
            ClearCard();
            Put(c.Cells);
            const CheckOutcome outcome = Run(check);
            std::string cells;
            for (const CellValue& v : c.Cells)
                cells += v.Name + "=\"" + v.Text + "\"/" + v.Code + " ";
            SCOPED_TRACE("case " + std::to_string(i) + ": " + cells);
            if (c.Message.empty()) {
                EXPECT_TRUE(outcome.Result);
                EXPECT_TRUE(outcome.Messages.empty()) << outcome.Messages.front();
            } else {
                EXPECT_FALSE(outcome.Result);
                ASSERT_EQ(1u, outcome.Messages.size());
                EXPECT_EQ(c.Message, outcome.Messages[0]);
                EXPECT_EQ(c.Selected, outcome.Current);
            }
        }
    }

    const std::string key = TStringHelper::NewGuid();
    SheetModel sheet;
    TPsnStru psn;
    TPsnStru* savedWorking = nullptr;
    bool savedUseTransfer = false;
    TOpenCodeStru* savedCodes = nullptr;
    std::unique_ptr<TOpenCodeStru> codes;
};

} // namespace bindertest

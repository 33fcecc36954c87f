// Lint of the shipped record model data/Db/lumo.xml: the rules the rest of the program relies on.

#include "TestSupport.h"
#include "uGbk.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string table, name, caption, type, cod, obj, clk, len;
    int index = 0;
};

struct Model {
    std::vector<std::string> tableOrder;
    std::map<std::string, pugi::xml_node> tables;
    std::map<std::string, std::vector<Field>> fields; // per table, in schema order

    const Field* Find(const std::string& table, const std::string& name) const
    {
        auto it = fields.find(table);
        if (it == fields.end())
            return nullptr;
        for (const Field& f : it->second)
            if (f.name == name)
                return &f;
        return nullptr;
    }
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

class Lumo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string path = (testsupport::SourceDir() / "data" / "Db" / "lumo.xml").string();
        text_ = testsupport::ReadFileBytes(path);
        ASSERT_TRUE(doc_.load_buffer(text_.data(), text_.size())) << path;
        for (pugi::xml_node t : doc_.document_element().child("s:Schema").children("s:Table")) {
            const std::string id = t.attribute("id").as_string();
            model_.tableOrder.push_back(id);
            model_.tables[id] = t;
            int index = 0;
            for (pugi::xml_node f : t.children()) {
                Field fi;
                fi.table = id;
                fi.name = f.attribute("a:n").as_string();
                fi.caption = f.attribute("a:c").as_string();
                fi.type = f.attribute("a:type").as_string();
                fi.cod = f.attribute("a:cod").as_string();
                fi.obj = f.attribute("a:obj").as_string();
                fi.clk = f.attribute("a:clk").as_string();
                fi.len = f.attribute("a:len").as_string();
                fi.index = index++;
                model_.fields[id].push_back(fi);
            }
        }
    }

    static std::vector<const Field*> AllFields()
    {
        std::vector<const Field*> all;
        for (const std::string& t : model_.tableOrder)
            for (const Field& f : model_.fields[t])
                all.push_back(&f);
        return all;
    }

    static long Len(const Field& f) { return std::stol(f.len); }

    static inline std::string text_;
    static inline pugi::xml_document doc_;
    static inline Model model_;
};

const std::vector<std::string> kPersonSets
    = { "A01", "A02", "A06", "A08", "A11", "A14Z3", "A29", "A31", "A37", "A57", "A60", "A61" };

} // namespace

TEST_F(Lumo, IsUtf8WithTheThreeSectionsAndExactlyTheThirteenSets)
{
    EXPECT_TRUE(IsValidUtf8(text_));
    EXPECT_EQ(text_.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    const pugi::xml_node root = doc_.document_element();
    EXPECT_TRUE(root.child("s:Schema"));
    EXPECT_TRUE(root.child("fl:file"));
    EXPECT_TRUE(root.child("rs:data"));
    std::vector<std::string> expected = kPersonSets;
    expected.push_back("B01");
    std::vector<std::string> actual = model_.tableOrder;
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    // Every child of the schema is a table definition, every child of a table a field definition.
    for (pugi::xml_node n : root.child("s:Schema").children())
        EXPECT_EQ(std::string(n.name()), "s:Table");
}

TEST_F(Lumo, EveryFieldHasANameACaptionALimitAndAType)
{
    const std::set<std::string> types = { "atstr", "atcod", "atdat", "atblb" };
    for (const std::string& t : model_.tableOrder) {
        std::set<std::string> names;
        for (const Field& f : model_.fields[t]) {
            const std::string where = t + "." + f.name;
            EXPECT_FALSE(f.name.empty()) << t;
            EXPECT_TRUE(std::all_of(f.name.begin(), f.name.end(), [](unsigned char c) {
                return std::isupper(c) || std::isdigit(c);
            })) << where;
            EXPECT_TRUE(names.insert(Upper(f.name)).second) << "twice: " << where;
            EXPECT_FALSE(f.caption.empty()) << where;
            EXPECT_TRUE(!f.len.empty()
                && std::all_of(f.len.begin(), f.len.end(), [](unsigned char c) { return std::isdigit(c); })
                && Len(f) > 0)
                << where << " a:len=" << f.len;
            EXPECT_TRUE(types.count(f.type)) << where << " a:type=" << f.type;
            if (f.type == "atdat") {
                EXPECT_EQ(f.len, "8") << where;
            }
        }
    }
}

TEST_F(Lumo, EveryPersonSetCarriesThePersonKeyAndEachRecordSetItsOwnKey)
{
    for (const std::string& t : kPersonSets) {
        const Field* f = model_.Find(t, "A0000");
        ASSERT_NE(f, nullptr) << t;
        EXPECT_EQ(f->index, 0) << t;
        EXPECT_EQ(f->len, "36") << t;
    }
    EXPECT_EQ(model_.Find("B01", "A0000"), nullptr);
    const std::map<std::string, std::string> keys = { { "A02", "A0200" }, { "A06", "A0600" }, { "A08", "A0800" },
        { "A11", "A1100" }, { "A14Z3", "A14Z300" }, { "A60", "A6000" }, { "A61", "A6100" } };
    for (const auto& [t, key] : keys) {
        const Field* f = model_.Find(t, key);
        ASSERT_NE(f, nullptr) << t << "." << key;
        EXPECT_EQ(f->len, "36") << key;
        EXPECT_EQ(f->type, "atstr") << key;
    }
    ASSERT_NE(model_.Find("B01", "B0111"), nullptr);
    ASSERT_NE(model_.Find("B01", "B0121"), nullptr);
}

TEST_F(Lumo, SingleRecordSetsAreMarkedSimple)
{
    const std::set<std::string> simple = { "A01", "A29", "A31", "A37", "A57" };
    for (const std::string& t : model_.tableOrder)
        EXPECT_EQ(std::string(model_.tables[t].attribute("a:s").as_string()) == "simple", simple.count(t) == 1) << t;
}

TEST_F(Lumo, OrderClausesAreOrderBys)
{
    for (const std::string& t : model_.tableOrder) {
        const std::string order = model_.tables[t].attribute("a:order").as_string();
        if (!order.empty()) {
            EXPECT_EQ(Upper(order).rfind("ORDER BY ", 0), 0u) << t << ": " << order;
        }
    }
}

TEST_F(Lumo, ControlNamesAreUniqueAcrossSetsAndNamedAfterTheirField)
{
    std::map<std::string, std::string> seen; // upper-case control name -> table.field
    for (const Field* f : AllFields()) {
        if (f->obj.empty())
            continue;
        const std::string where = f->table + "." + f->name;
        const auto bar = f->obj.find('|');
        ASSERT_NE(bar, std::string::npos) << where << " a:obj=" << f->obj;
        const std::string control = f->obj.substr(0, bar);
        const std::string flag = f->obj.substr(bar + 1);
        EXPECT_EQ(control, "btn_" + f->name) << where;
        EXPECT_TRUE(flag == "0" || flag == "1") << where << " a:obj=" << f->obj;
        const auto [it, fresh] = seen.emplace(Upper(control), where);
        EXPECT_TRUE(fresh) << control << " is used by " << it->second << " and " << where;
    }
}

TEST_F(Lumo, TheFormsFindTheEditsTheyBind)
{
    // Edits of the organisation window and of the five dialogs that bind theirs: table, field, read-only.
    struct Bound {
        const char* table;
        const char* field;
    } bound[] = {
        // organisation window
        { "B01", "B0114" },
        { "B01", "B0101" },
        { "B01", "B0105" },
        { "B01", "B0127" },
        { "B01", "B0131" },
        { "B01", "B0117" },
        { "B01", "B0124" },
        { "B01", "B0183" },
        { "B01", "B0185" },
        { "B01", "B0188" },
        { "B01", "B0189" },
        { "B01", "B0196" },
        { "B01", "B0197" },
        { "B01", "B0198" },
        { "B01", "B0150" },
        { "B01", "B0151" },
        { "B01", "B0152" },
        { "B01", "B0153" },
        { "B01", "B0154" },
        // professional title
        { "A06", "A0601" },
        { "A06", "A0602" },
        { "A06", "A0604" },
        { "A06", "A0607" },
        { "A06", "A0611" },
        // party membership
        { "A01", "A0141A" },
        { "A01", "A0144" },
        { "A01", "A0141B" },
        { "A01", "A0141C" },
        // education and degree
        { "A08", "A0801B" },
        { "A08", "A0801A" },
        { "A08", "A0804" },
        { "A08", "A0807" },
        { "A08", "A0814" },
        { "A08", "A0827" },
        { "A08", "A0824" },
        { "A08", "A0881" },
        { "A08", "A0802B" },
        { "A08", "A0802A" },
        { "A08", "A0808" },
        // posts
        { "A02", "A0222" },
        { "A02", "A0201A" },
        { "A02", "A0215B" },
        { "A02", "A0215A" },
        { "A02", "A0251" },
        { "A02", "A0248" },
        { "A02", "A0243" },
        { "A02", "A0245" },
        { "A02", "A0221" },
        { "A02", "A0288" },
        { "A02", "A0219" },
        { "A02", "A0229" },
        { "A02", "A0201DA" },
        { "A02", "A0223" },
        { "A02", "A0271" },
        { "A02", "A0265" },
        { "A02", "A0267" },
        { "A02", "A0291" },
        { "A02", "A0292" },
        { "A02", "A0293" },
    };
    for (const auto& b : bound) {
        const Field* f = model_.Find(b.table, b.field);
        ASSERT_NE(f, nullptr) << b.table << "." << b.field;
        // Edits that the user types into are not read-only; coded ones are locked by their type already.
        EXPECT_EQ(f->obj, std::string("btn_") + b.field + "|0") << b.table << "." << b.field;
    }
    // Date and number edits that the dialogs limit to eight characters.
    for (const char* name : { "A0243", "A0288", "A0265" })
        EXPECT_EQ(model_.Find("A02", name)->len, "8") << name;
    // Controls that the forms have but that must stay unbound.
    for (const Field* f : AllFields())
        EXPECT_NE(f->obj.rfind("btn_DutyName", 0), 0u) << f->table << "." << f->name;
    for (const char* name : { "B0111", "B0121", "SORTID", "B0194", "B0104" })
        EXPECT_TRUE(model_.Find("B01", name)->obj.empty()) << name;
}

TEST_F(Lumo, CodedFieldsNameTheirTableAndEditsOfCodedFieldsOpenThePicker)
{
    for (const Field* f : AllFields()) {
        const std::string where = f->table + "." + f->name;
        if (f->type == "atcod") {
            EXPECT_FALSE(f->cod.empty()) << where;
        } else {
            EXPECT_TRUE(f->cod.empty()) << where << " has a code table but is not coded";
        }
        if (f->type == "atcod" && !f->obj.empty()) {
            EXPECT_EQ(f->clk, "TCodeTree") << where;
        }
        if (f->clk == "TCodeTree") {
            EXPECT_EQ(f->type, "atcod") << where;
        }
    }
    // The code tables that the person list looks captions up in.
    EXPECT_EQ(model_.Find("A01", "A0104")->cod, "GB2261A");
    EXPECT_EQ(model_.Find("A01", "A0117")->cod, "GB3304");
    EXPECT_EQ(model_.Find("A01", "A0141A")->cod, "GB4762");
    // Post units are organisation codes.
    EXPECT_EQ(model_.Find("A02", "A0201")->cod, "B01");
}

TEST_F(Lumo, HandlersAreRegisteredNamesAndTheDialogsSitOnTheFieldsTheySummarise)
{
    const std::set<std::string> registered
        = { "TCodeTree", "TFmMajor", "TFmRdsj", "TfmDeg", "TFmDip", "TfmDuty", "TfmJCQK", "TfmKHJG" };
    for (const Field* f : AllFields()) {
        if (f->clk.empty())
            continue;
        EXPECT_TRUE(registered.count(f->clk)) << f->table << "." << f->name << " a:clk=" << f->clk;
        EXPECT_FALSE(f->obj.empty()) << f->table << "." << f->name << ": a handler needs an edit to open it";
    }
    const std::map<std::string, std::string> dialogs = { { "A0196", "TFmMajor" }, { "RDSJ", "TFmRdsj" },
        { "QRZXL", "TFmDip" }, { "ZZXL", "TFmDip" }, { "QRZXW", "TfmDeg" }, { "ZZXW", "TfmDeg" },
        { "A0192", "TfmDuty" }, { "JCQK", "TfmJCQK" }, { "NDKHJG", "TfmKHJG" } };
    for (const auto& [name, clk] : dialogs) {
        const Field* f = model_.Find("A01", name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->clk, clk) << name;
        EXPECT_EQ(f->obj, "btn_" + name + "|1") << name << ": a summary is written by its dialog, not typed";
    }
    for (const Field* f : AllFields())
        if (f->table != "A01" && !f->clk.empty()) {
            EXPECT_EQ(f->clk, "TCodeTree") << f->table << "." << f->name;
        }
}

TEST_F(Lumo, EducationCodeFieldsStandBeforeTheirTextFields)
{
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>> {
             { "A0801B", "A0801A" }, { "A0802B", "A0802A" }, { "A0827", "A0824" } }) {
        const Field* c = model_.Find("A08", code);
        const Field* t = model_.Find("A08", text);
        ASSERT_NE(c, nullptr) << code;
        ASSERT_NE(t, nullptr) << text;
        EXPECT_LT(c->index, t->index) << code << " must stand before " << text;
    }
}

TEST_F(Lumo, CombinedCardCellsPairACodeWithItsText)
{
    struct Pair {
        const char* table;
        const char* code;
        const char* text;
    } pairs[] = { { "A08", "A0801B", "A0801A" }, { "A08", "A0802B", "A0802A" }, { "A08", "A0827", "A0824" },
        { "A02", "A0215B", "A0215A" }, { "A02", "A0201", "A0201A" }, { "A06", "A0601", "A0602" },
        { "A14Z3", "A14Z304B", "A14Z304A" } };
    for (const auto& p : pairs) {
        const Field* c = model_.Find(p.table, p.code);
        const Field* t = model_.Find(p.table, p.text);
        ASSERT_NE(c, nullptr) << p.code;
        ASSERT_NE(t, nullptr) << p.text;
        EXPECT_EQ(c->type, "atcod") << p.code;
        EXPECT_EQ(t->type, "atstr") << p.text;
    }
    // A position typed by hand carries the code "ZZZZ".
    EXPECT_GE(Len(*model_.Find("A02", "A0215B")), 4);
}

TEST_F(Lumo, ThePhotoIsBinaryWithRoomForAnyPhoto)
{
    const Field* f = model_.Find("A57", "A5701");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, "atblb");
    // The crop dialog keeps its photos below 200 KB; photos received from other installations may be larger.
    EXPECT_GE(Len(*f), 1024L * 1024L);
    for (const Field* other : AllFields())
        if (other != f) {
            EXPECT_NE(other->type, "atblb") << other->table << "." << other->name;
        }
}

TEST_F(Lumo, SortIdHasOneSpelling)
{
    int count = 0;
    for (const Field* f : AllFields())
        if (Upper(f->name) == "SORTID") {
            EXPECT_EQ(f->name, "SORTID") << f->table;
            ++count;
        }
    EXPECT_EQ(count, 3); // posts, family members, organisations
    EXPECT_NE(model_.Find("A02", "SORTID"), nullptr);
    EXPECT_NE(model_.Find("A60", "SORTID"), nullptr);
    EXPECT_NE(model_.Find("B01", "SORTID"), nullptr);
}

TEST_F(Lumo, HoldsEveryFieldTheProgramNames)
{
    const std::map<std::string, std::vector<std::string>> named = {
        { "A01",
            { "A0101", "A0101A", "A0104", "A0104A", "A0107", "A0111A", "A0114A", "A0117", "A0117A", "A0127A", "A0134",
                "A0141A", "A0141B", "A0141C", "A0144", "A0148", "A0149", "A0160", "A0163", "A0184", "A0192", "A0192A",
                "A0195", "A0196", "A0197", "A01K03", "JL", "JCQK", "NDKHJG", "RDSJ", "XGSJ", "QRZXL", "QRZXLXX",
                "QRZXW", "QRZXWXX", "ZZXL", "ZZXLXX", "ZZXW", "ZZXWXX" } },
        { "A02",
            { "A0201", "A0201A", "A0201D", "A0201DA", "A0215A", "A0215B", "A0219", "A0221", "A0222", "A0223", "A0229",
                "A0243", "A0245", "A0248", "A0251", "A0251D", "A0265", "A0267", "A0271", "A0278", "A0279", "A0281",
                "A0288", "A0291", "A0292", "A0293", "A0295" } },
        { "A06", { "A0601", "A0602", "A0604", "A0607", "A0611" } },
        { "A08",
            { "A0801A", "A0801B", "A0802A", "A0802B", "A0804", "A0807", "A0808", "A0814", "A0824", "A0827", "A0831",
                "A0832", "A0834", "A0835", "A0837", "A0838", "A0839", "A0881", "A0898", "A0899" } },
        { "A11",
            { "A1101", "A1104", "A1107", "A1108", "A1109", "A1111", "A1114", "A1121", "A1127", "A1131", "A1151" } },
        { "A14Z3", { "A14Z304A", "A14Z304B", "A14Z307", "A14Z311A", "A14Z314", "A14Z315", "A14Z324", "A14Z328" } },
        { "A29", { "A2904", "A2950", "A2951" } },
        { "A31", { "A3101", "A3104" } },
        { "A37", { "A3707A", "A3707B", "A3707E", "A3708", "A3714" } },
        { "A57", { "A5701" } },
        { "A60", { "A6001", "A6003", "A6005", "A6007", "A6009" } },
        { "A61", { "A6101", "A6103" } },
        { "B01",
            { "B0101", "B0104", "B0105", "B0111", "B0114", "B0117", "B0121", "B0124", "B0127", "B0131", "B0150",
                "B0151", "B0152", "B0153", "B0154", "B0183", "B0185", "B0188", "B0189", "B0194", "B0196", "B0197",
                "B0198" } },
    };
    for (const auto& [table, names] : named)
        for (const std::string& n : names)
            EXPECT_NE(model_.Find(table, n), nullptr) << table << "." << n;
    // The person list computes XL and XW from the education records; A01 columns of those names would make
    // its query ambiguous.
    EXPECT_EQ(model_.Find("A01", "XL"), nullptr);
    EXPECT_EQ(model_.Find("A01", "XW"), nullptr);
}

TEST_F(Lumo, LimitsHoldWhatTheCardAndTheBindersWrite)
{
    struct Min {
        const char* table;
        const char* field;
        long len;
    } mins[] = {
        { "A01", "A0184", 18 },
        { "A01", "A0107", 8 },
        { "A01", "A0134", 8 },
        { "A01", "A0144", 8 },
        { "A29", "A2904", 8 },
        { "A31", "A3104", 8 },
        { "A37", "A3714", 6 },
        { "A61", "A6101", 4 },
        { "A01", "XGSJ", 8 },
        { "A01", "A0160", 2 },
        { "A02", "A0222", 2 },
        { "A02", "A0221", 4 },
        { "A02", "A0223", 2 },
        { "A60", "SORTID", 1 },
        { "A01", "JL", 8000 },
    };
    for (const auto& m : mins)
        EXPECT_GE(Len(*model_.Find(m.table, m.field)), m.len) << m.table << "." << m.field;
}

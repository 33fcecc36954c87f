#include "uCardPrint.h"

#include "page/PageDocument.h"
#include "page/PageRender.h"
#include "page/PageShow.h"
#include "services/Services.h"
#include "uAppPath.h"
#include "uDtm.h"
#include "uGbk.h"
#include "uHelper.h"
#include "uPsnStru.h"

#include <QApplication>

#include <sstream>

namespace {

// The display text of a field in the set's current row; throws when the set or the field is missing.
std::string FieldText(const TCommonStru* Set, std::string_view Field)
{
    if (!Set)
        throw EPsnStruError("找不到信息集");
    return Set->FieldByName(Field).GetDisplayText();
}

// Appends Value as a new last <d> of the slot's <f>; false when the template has no such slot.
bool Append(pugi::xml_node Data, const TPrintSlot& Slot)
{
    pugi::xml_node f = FindPageSlot(Data, Slot.Name);
    if (!f)
        return false;
    pugi::xml_node d = f.append_child("d");
    if (!Slot.Value.empty())
        d.text().set(Slot.Value.c_str());
    return true;
}

// Writes the values in order; false at the first one the template lacks (the ones before stay written).
bool AppendAll(pugi::xml_node Data, const std::vector<TPrintSlot>& Slots)
{
    for (const TPrintSlot& s : Slots)
        if (!Append(Data, s))
            return false;
    return true;
}

std::string ResumeSlotOf(int Number)
{
    return std::string(TCardPrint::ResumeSlot) + "_" + std::to_string(Number);
}

// The page element whose attribute when names Slot; an empty node when there is none.
pugi::xml_node PageShowing(pugi::xml_node Root, const std::string& Slot)
{
    for (pugi::xml_node page : Root.children())
        if (page.type() == pugi::node_element && EqualsNoCase(page.name(), "page")
            && EqualsNoCase(page.attribute("when").value(), Slot))
            return page;
    return {};
}

std::size_t ValueCount(pugi::xml_node Slot)
{
    std::size_t n = 0;
    for (pugi::xml_node d : Slot.children())
        if (d.type() == pugi::node_element && EqualsNoCase(d.name(), "d"))
            ++n;
    return n;
}

} // namespace

TCardPrint::TCardPrint()
{
    BindTables();
}

TCardPrint::~TCardPrint() = default;

bool TCardPrint::ShowAppointmentForm(const std::vector<std::string>* Keys)
{
    return show(Keys, 1, AppointmentTemplate);
}

bool TCardPrint::ShowRegistrationForm(const std::vector<std::string>* Keys)
{
    return show(Keys, 0, RegistrationTemplate);
}

bool TCardPrint::show(const std::vector<std::string>* Keys, std::uint8_t FormKind, const char* TemplateFile)
{
    PersonKeys = Keys;
    Kind = FormKind;
    loadTemplate(TemplateFile);
    if (!Keys) {
        PageCount = "1";
        return FillPage();
    }
    ShowBatch();
    return true;
}

void TCardPrint::loadTemplate(const char* TemplateFile)
{
    const std::string file = AppFile(TemplateFile);
    Xml.reset();
    resumeItem_.reset();
    nextItem_.reset();
    resumeContinued_ = false;
    resumeCut_ = false;
    const pugi::xml_parse_result r = Xml.load_file(file.c_str(), pugi::parse_full, pugi::encoding_utf8);
    if (r) {
        // The resume's boxes, as the page library will lay them out (a page it cannot read fails when shown).
        try {
            const PageDocument page = PageDocument::FromXml(PageText());
            for (const PageSheet& sheet : page.Sheets())
                for (const PageItem& item : sheet.Items) {
                    if (item.Type != PageItem::Kind::Field)
                        continue;
                    if (!resumeItem_ && sheet.When.empty() && EqualsNoCase(item.Slot, ResumeSlot))
                        resumeItem_ = item;
                    else if (!nextItem_ && EqualsNoCase(sheet.When, ResumeNextSlot)
                        && EqualsNoCase(item.Slot, ResumeNextSlot))
                        nextItem_ = item;
                }
        } catch (const PageError&) {
        }
        return;
    }
    Xml.reset();
    if (r.status == pugi::status_file_not_found)
        throw TCardPrintError("找不到打印模板文件：" + file);
    if (r.status == pugi::status_io_error || r.status == pugi::status_out_of_memory)
        throw TCardPrintError("无法读取打印模板文件：" + file);
    throw TCardPrintError(
        "打印模板文件格式有误：" + file + "（" + r.description() + "，位置 " + std::to_string(r.offset) + "）");
}

void TCardPrint::BindTables()
{
    TPsnStru& psn = GetPsnStru();
    A01 = psn.FindStru("A01");
    A57 = psn.FindStru("A57");
    A60 = psn.FindStru("A60");
}

void TCardPrint::CollectPersonSlots(std::vector<TPrintSlot>& Slots)
{
    if (!A01)
        throw EPsnStruError("找不到信息集 A01");
    A01->First();
    const auto add = [&Slots](const char* Name, std::string Value) { Slots.push_back({ Name, std::move(Value) }); };
    const auto text = [this](const char* Field) { return FieldText(A01, Field); };

    add("xing_m", text("A0101"));
    add("xing_b", text("A0104"));
    const std::string birth = text("A0107");
    add("chu_sny", FormatYearMonth(birth));
    add("sui", "(" + GetAge(birth) + "岁)");
    add("min_z", text("A0117"));
    add("ji_g", text("A0111A"));
    add("chu_sd", text("A0114A"));
    add("ru_dsj", text("RDSJ"));
    add("can_jgzsj", FormatYearMonth(text("A0134")));
    add("jian_kzk", text("A0127A"));
    add("zhuan_yjszw", text("A0196"));
    add("shu_xzyyhzc", text("A0197"));
    add("quan_rzjy", JoinLines(text("QRZXL"), text("QRZXW")));
    add("zai_zjy", JoinLines(text("ZZXL"), text("ZZXW")));
    add("quan_byyx", JoinLines(text("QRZXLXX"), text("QRZXWXX")));
    add("zai_byyx", JoinLines(text("ZZXLXX"), text("ZZXWXX")));
    add("xian_rzw", text(Kind == 1 ? "A0192A" : "A0192"));
    add("P1_JianL", text("JL"));
    add("jiang_cqk", text("JCQK"));
    add("nian_dkhjg", text("NDKHJG"));
    add("cheng_bdw", std::string());
    add("zz_mm", text("A0141A"));
    add("zw_cc", text("A0149"));
    add("sfzh", text("A0184"));
    if (!A57)
        throw EPsnStruError("找不到信息集 A57");
    A57->First();
    if (!A57->Eof())
        add("P1_Photo", TStringHelper::EncodeBase64(A57->FieldByName("A5701").GetValue()));
}

void TCardPrint::CollectFamilySlots(std::vector<TPrintSlot>& Slots)
{
    if (!A60)
        throw EPsnStruError("找不到信息集 A60");
    A60->First();
    for (int i = 1; i <= 7 && !A60->Eof(); ++i) {
        const std::string n = std::to_string(i);
        Slots.push_back({ "cheng_w" + n, FieldText(A60, "A6001") });
        Slots.push_back({ "xing_m" + n, FieldText(A60, "A6003") });
        const std::string work = FieldText(A60, "A6009");
        Slots.push_back({ "gong_zdwjzw" + n, work });
        const std::string birth = FieldText(A60, "A6005");
        Slots.push_back({ "nian_l" + n, IsDeceased(work) ? std::string() : GetAge(birth) });
        Slots.push_back({ "zheng_zmm" + n, FieldText(A60, "A6007") });
        A60->Next();
    }
}

bool TCardPrint::FillPage()
{
    if (!A01)
        return false;
    A01->First();
    if (A01->Eof())
        return false;
    pugi::xml_node data = FindPageData(Xml.document_element());
    if (!data)
        return false;
    pugi::xml_attribute muti = data.attribute("muti");
    if (!muti)
        muti = data.append_attribute("muti");
    muti.set_value(PageCount.c_str());

    std::vector<TPrintSlot> values;
    bool complete = true;
    try {
        CollectPersonSlots(values);
    } catch (const std::exception&) {
        complete = false; // what was read before the failure is still written
    }
    const pugi::xml_node resume = FindPageSlot(data, ResumeSlot);
    const std::size_t copy = resume ? ValueCount(resume) : 0;
    const std::vector<std::string> rest = splitResume(values);
    if (!AppendAll(data, values) || !complete)
        return false;
    appendResumeRest(data, copy, rest);
    try {
        FillFamily(data);
    } catch (const std::exception&) {
        return false;
    }
    if (!PersonKeys)
        showPage();
    return true;
}

std::vector<std::string> TCardPrint::splitResume(std::vector<TPrintSlot>& Slots)
{
    if (!resumeItem_)
        return {};
    for (TPrintSlot& slot : Slots) {
        if (slot.Name != ResumeSlot)
            continue;
        std::vector<std::string> pieces
            = SplitPageText(*resumeItem_, nextItem_ ? *nextItem_ : *resumeItem_, slot.Value);
        if (pieces.size() < 2)
            return {};
        if (!nextItem_) {
            resumeCut_ = true; // the box shows what it can; the clerk is told
            return {};
        }
        resumeContinued_ = true;
        slot.Value = std::move(pieces.front());
        pieces.erase(pieces.begin());
        return pieces;
    }
    return {};
}

void TCardPrint::appendResumeRest(pugi::xml_node Data, std::size_t Copy, const std::vector<std::string>& Rest)
{
    for (std::size_t i = 0; i < Rest.size(); ++i) {
        const int number = static_cast<int>(i) + 2;
        const std::string name = ResumeSlotOf(number);
        if (!continuationPage(number))
            return;
        pugi::xml_node slot = FindPageSlot(Data, name);
        if (!slot) {
            slot = Data.append_child("f");
            slot.append_attribute("n").set_value(name.c_str());
        }
        // The copies before this one (persons of a batch) leave the added page out.
        for (std::size_t n = ValueCount(slot); n < Copy; ++n)
            slot.append_child("d");
        slot.append_child("d").text().set(Rest[i].c_str());
    }
}

pugi::xml_node TCardPrint::continuationPage(int Number)
{
    pugi::xml_node root = Xml.document_element();
    const std::string name = ResumeSlotOf(Number);
    if (pugi::xml_node page = PageShowing(root, name))
        return page;
    if (Number <= 2)
        return {};
    const pugi::xml_node before = continuationPage(Number - 1);
    if (!before)
        return {};
    pugi::xml_node page = root.insert_copy_after(before, before);
    // The copy shows the next slot: every attribute that named the slot before names this one.
    const std::string previous = ResumeSlotOf(Number - 1);
    struct Renamer : pugi::xml_tree_walker {
        std::string From, To;
        bool for_each(pugi::xml_node& Node) override
        {
            for (pugi::xml_attribute a : Node.attributes())
                if (EqualsNoCase(a.value(), From))
                    a.set_value(To.c_str());
            return true;
        }
    } renamer;
    renamer.From = previous;
    renamer.To = name;
    for (pugi::xml_attribute a : page.attributes())
        if (EqualsNoCase(a.value(), previous))
            a.set_value(name.c_str());
    page.traverse(renamer);
    return page;
}

void TCardPrint::FillFamily(pugi::xml_node DataElement)
{
    std::vector<TPrintSlot> values;
    std::string failure;
    try {
        CollectFamilySlots(values);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!AppendAll(DataElement, values))
        throw TCardPrintError("打印模板缺少家庭成员栏目");
    if (!failure.empty())
        throw EPsnStruError(failure);
}

void TCardPrint::ShowBatch()
{
    if (!PersonKeys)
        return;
    PageCount = std::to_string(PersonKeys->size());
    for (const std::string& key : *PersonKeys) {
        if (!dtmSQL)
            throw TCardPrintError("数据库未打开，无法读取人员信息");
        dtmSQL->LoadPerson(key);
        TPsnStru& psn = GetPsnStru();
        for (int i = 0; i < psn.StruCount(); ++i)
            psn.GetStru(i)->UpdateControls();
        BindTables();
        FillPage();
    }
    showPage();
}

std::string TCardPrint::PageText() const
{
    std::ostringstream out;
    Xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
}

void TCardPrint::showPage()
{
    if (resumeContinued_)
        Services::MessageBox(QStringLiteral("简历较长，超出表格的部分将接续打印在附加的“简历（续）”页上。"),
            QStringLiteral("提示"), Services::Buttons::Ok, Services::Icon::Information);
    else if (resumeCut_)
        Services::MessageBox(QStringLiteral("简历较长，打印模板中没有“简历（续）”页，超出表格的部分无法打印。"),
            QStringLiteral("提示"), Services::Buttons::Ok, Services::Icon::Warning);
    ShowPageFromXml(PageText(), QApplication::activeWindow());
}

std::string TCardPrint::GetAge(std::string_view DateText)
{
    if (DateText.empty())
        return {};
    const std::string month = TDateHelper::GetToday().substr(0, 6);
    return std::to_string(TDateHelper::GetAgeAt(DateText, month));
}

std::string TCardPrint::JoinLines(std::string_view First, std::string_view Second)
{
    if (First.empty())
        return std::string(Second);
    if (Second.empty() || First == Second)
        return std::string(First);
    return std::string(First) + "\r\n" + std::string(Second);
}

std::string TCardPrint::FormatYearMonth(std::string_view DateText)
{
    if (Utf8CharCount(DateText) <= 5)
        return std::string(DateText);
    return TStringHelper::MidStr(DateText, 1, 4) + "." + TStringHelper::MidStr(DateText, 5, 2);
}

bool TCardPrint::IsDeceased(std::string_view WorkText)
{
    for (const char* word : { "已去世", "已故", "病故", "死亡", "逝世" })
        if (WorkText.find(word) != std::string_view::npos)
            return true;
    return false;
}

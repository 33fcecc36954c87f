// Printing the appointment approval form and the registration form: what a person's data put into the page
// template's written, how a batch accumulates, what happens with broken templates, and what the filled forms look
// like (PNG pictures under build/artifacts/).

#include "test_card_fixture.h"

#include "page/PageDocument.h"
#include "page/PageRender.h"
#include "page/PageShow.h"
#include "uCardPrint.h"
#include "uJLFix.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace cardtest;

namespace {

const std::vector<std::string> kPersonSlots = { "xing_m", "xing_b", "chu_sny", "sui", "min_z", "ji_g", "chu_sd",
    "ru_dsj", "can_jgzsj", "jian_kzk", "zhuan_yjszw", "shu_xzyyhzc", "quan_rzjy", "zai_zjy", "quan_byyx", "zai_byyx",
    "xian_rzw", "P1_JianL", "jiang_cqk", "nian_dkhjg", "cheng_bdw", "zz_mm", "zw_cc", "sfzh", "P1_Photo" };
const std::vector<std::string> kFamilyFields = { "cheng_w", "xing_m", "gong_zdwjzw", "nian_l", "zheng_zmm" };

// A passport photo: a grey-blue background with a dark head and shoulders.
std::string PhotoJpeg()
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor(178, 204, 230));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 45, 60));
    QPainterPath body;
    body.moveTo(20, 400);
    body.cubicTo(30, 290, 110, 280, 150, 280);
    body.cubicTo(190, 280, 270, 290, 280, 400);
    p.drawPath(body);
    p.setBrush(QColor(236, 200, 170));
    p.drawEllipse(QPointF(150, 180), 62, 80);
    p.setBrush(QColor(30, 30, 30));
    p.drawChord(QRectF(86, 96, 128, 110), 0, 180 * 16);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

// A resume as the card stores it: typed text laid out by the resume layout.
std::string LaidOutResume()
{
    const std::string typed = "1993.09--1997.07 某某大学中文系汉语言文学专业学习\r\n"
                              "1997.07--2003.03 某某市人民政府办公室科员（1999.09--2002.07 在某某大学中文系"
                              "语言学及应用语言学专业在职研究生学习，获文学硕士学位）\r\n"
                              "2003.03--2008.06 某某市人民政府办公室综合科副科长、科长\r\n"
                              "2008.06--2015.11 某某市发展和改革委员会副主任科员、主任科员、综合规划处处长\r\n"
                              "2015.11--2019.04 某某市某某区人民政府副区长\r\n"
                              "2019.04--至今  某某市发展和改革委员会副主任、党组成员\r\n";
    TJLCut cut;
    EXPECT_TRUE(cut.Execute(typed));
    return cut.GetText();
}

void Set(TCommonStru* Stru, const char* Field, const std::string& Value)
{
    Stru->FieldByName(Field).SetValue(Value);
}

// The fixture person, in the active record model. Family: FamilyRows rows, the third one deceased.
void FillPerson(const std::string& Key, const std::string& Name, bool Photo, int FamilyRows = 4)
{
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i)
        psn.GetStru(i)->ClearRows();
    TCommonStru* a01 = psn.FindStru("A01");
    a01->Append();
    Set(a01, "A0000", Key);
    Set(a01, "A0101", Name);
    Set(a01, "A0104", "1");
    Set(a01, "A0107", "19750312");
    Set(a01, "A0117", "01");
    Set(a01, "A0111A", "江苏南京");
    Set(a01, "A0114A", "江苏南京");
    Set(a01, "RDSJ", "1996.06");
    Set(a01, "A0134", "199707");
    Set(a01, "A0127A", "健康");
    Set(a01, "A0196", "高级经济师");
    Set(a01, "A0197", "宏观经济管理");
    Set(a01, "QRZXL", "大学");
    Set(a01, "QRZXW", "文学学士");
    Set(a01, "QRZXLXX", "某某大学中文系汉语言文学专业");
    Set(a01, "QRZXWXX", "某某大学中文系汉语言文学专业");
    Set(a01, "ZZXL", "研究生");
    Set(a01, "ZZXW", "文学硕士");
    Set(a01, "ZZXLXX", "某某大学中文系语言学及应用语言学专业");
    Set(a01, "A0192", "市发改委副主任");
    Set(a01, "A0192A", "某某市发展和改革委员会副主任、党组成员");
    Set(a01, "JL", LaidOutResume());
    Set(a01, "JCQK", "2012年被评为全市优秀公务员；2016年记三等功一次。");
    Set(a01, "NDKHJG", "2021年、2022年年度考核均为优秀，2023年年度考核为称职。");
    Set(a01, "A0141A", "01");
    Set(a01, "A0149", "副厅级");
    Set(a01, "A0184", "320102197503120018");
    if (Photo) {
        TCommonStru* a57 = psn.FindStru("A57");
        a57->Append();
        Set(a57, "A0000", Key);
        Set(a57, "A5701", PhotoJpeg());
    }
    TCommonStru* a60 = psn.FindStru("A60");
    const struct {
        const char *Rel, *Name, *Birth, *Party, *Work;
    } family[] = {
        { "12", "李华", "19770820", "01", "某某市第一中学教师" },
        { "31", "王小雨", "20030115", "03", "某某大学经济学院学生" },
        { "11", "王建国", "19461002", "01", "某某市机械厂退休职工（已故）" },
        { "30", "张秀英", "19480305", "13", "某某市纺织厂退休职工" },
    };
    for (int i = 0; i < FamilyRows; ++i) {
        const auto& f = family[i % 4];
        a60->Append();
        Set(a60, "A0000", Key);
        Set(a60, "A6000", TStringHelper::NewGuid());
        Set(a60, "A6001", f.Rel);
        Set(a60, "A6003", f.Name + (i >= 4 ? std::to_string(i) : std::string()));
        Set(a60, "A6005", f.Birth);
        Set(a60, "A6007", f.Party);
        Set(a60, "A6009", f.Work);
    }
}

std::map<std::string, std::string> AsMap(const std::vector<TPrintSlot>& Slots)
{
    std::map<std::string, std::string> m;
    for (const TPrintSlot& s : Slots)
        m[s.Name] = s.Value;
    return m;
}

// The <d> texts of a slot in a page text.
std::vector<std::string> Values(const std::string& PageXml, const std::string& Slot)
{
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_string(PageXml.c_str()));
    std::vector<std::string> out;
    const pugi::xml_node f = FindPageSlot(FindPageData(xml.document_element()), Slot);
    for (pugi::xml_node d : f.children("d"))
        out.emplace_back(d.text().get());
    return out;
}

std::string Muti(const std::string& PageXml)
{
    pugi::xml_document xml;
    EXPECT_TRUE(xml.load_string(PageXml.c_str()));
    return FindPageData(xml.document_element()).attribute("muti").value();
}

// Replaces the program folder's template with a changed copy of the shipped one.
void PatchTemplate(
    const testsupport::TempProgramFolder& Folder, const char* File, const std::function<void(std::string&)>& Change)
{
    std::string text = testsupport::ReadFileBytes(testsupport::SourceDir() / "data" / File);
    Change(text);
    testsupport::WriteFileBytes(Folder.File(File), text);
}

void Replace(std::string& Text, const std::string& From, const std::string& To)
{
    const std::size_t p = Text.find(From);
    ASSERT_NE(p, std::string::npos) << From;
    Text.replace(p, From.size(), To);
}

class CardPrint : public ::testing::Test {
protected:
    CardEnvironment env;
    PageShowCapture shown;
};

} // namespace

TEST_F(CardPrint, Helpers)
{
    // Today is 15 June 2024 in these tests; ages count to the current month.
    const struct {
        const char *Date, *Age, *YearMonth;
    } dates[] = {
        { "19750312", "49", "1975.03" },
        { "197506", "49", "1975.06" },
        { "197507", "48", "1975.07" },
        { "19750630", "49", "1975.06" }, // a day is beyond the month's precision
        { "1975", "49", "1975" },
        { "", "", "" },
        { "12345", "0", "12345" },
        { "abcdef", "0", "abcd.ef" },
    };
    for (const auto& d : dates) {
        EXPECT_EQ(TCardPrint::GetAge(d.Date), d.Age) << d.Date;
        EXPECT_EQ(TCardPrint::FormatYearMonth(d.Date), d.YearMonth) << d.Date;
    }
    const struct {
        const char *First, *Second, *Joined;
    } joins[] = {
        { "", "", "" }, { "大学", "", "大学" }, { "", "学士", "学士" }, { "研究生", "研究生", "研究生" },
        { "大学", "学士", "大学\r\n学士" }, { "Master", "master", "Master\r\nmaster" }, // compared exactly
    };
    for (const auto& j : joins)
        EXPECT_EQ(TCardPrint::JoinLines(j.First, j.Second), j.Joined) << j.First << "/" << j.Second;
    for (const char* dead : { "已去世", "原某厂工人，已故", "病故", "1990年死亡", "逝世" })
        EXPECT_TRUE(TCardPrint::IsDeceased(dead)) << dead;
    EXPECT_FALSE(TCardPrint::IsDeceased("某某厂退休职工"));
}

TEST_F(CardPrint, PersonSlotsCarryTheDisplayTexts)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", true);
    TCardPrint print;
    std::vector<TPrintSlot> written;
    print.CollectPersonSlots(written);
    std::vector<std::string> names;
    for (const TPrintSlot& s : written)
        names.push_back(s.Name);
    EXPECT_EQ(names, kPersonSlots);
    const std::map<std::string, std::string> v = AsMap(written);
    const std::map<std::string, std::string> expected = {
        { "xing_m", "王大明" },
        { "xing_b", "男" },
        { "chu_sny", "1975.03" },
        { "sui", "(49岁)" },
        { "min_z", "汉族" },
        { "ji_g", "江苏南京" },
        { "chu_sd", "江苏南京" },
        { "ru_dsj", "1996.06" },
        { "can_jgzsj", "1997.07" },
        { "jian_kzk", "健康" },
        { "zhuan_yjszw", "高级经济师" },
        { "shu_xzyyhzc", "宏观经济管理" },
        { "quan_rzjy", "大学\r\n文学学士" },
        { "zai_zjy", "研究生\r\n文学硕士" },
        { "quan_byyx", "某某大学中文系汉语言文学专业" },
        { "zai_byyx", "某某大学中文系语言学及应用语言学专业" },
        { "xian_rzw", "某某市发展和改革委员会副主任、党组成员" },
        { "P1_JianL", LaidOutResume() },
        { "jiang_cqk", "2012年被评为全市优秀公务员；2016年记三等功一次。" },
        { "nian_dkhjg", "2021年、2022年年度考核均为优秀，2023年年度考核为称职。" },
        { "cheng_bdw", "" },
        { "zz_mm", "中共党员" },
        { "zw_cc", "副厅级" },
        { "sfzh", "320102197503120018" },
        { "P1_Photo", TStringHelper::EncodeBase64(PhotoJpeg()) },
    };
    for (const auto& [slot, value] : expected)
        EXPECT_EQ(v.at(slot), value) << slot;

    // The registration form names the short form of the present post.
    print.Kind = 0;
    written.clear();
    print.CollectPersonSlots(written);
    EXPECT_EQ(AsMap(written).at("xian_rzw"), "市发改委副主任");

    // An empty birth date: no date, and the age brackets stay.
    print.A01->FieldByName("A0107").SetValue("");
    written.clear();
    print.CollectPersonSlots(written);
    EXPECT_EQ(AsMap(written).at("chu_sny"), "");
    EXPECT_EQ(AsMap(written).at("sui"), "(岁)");
}

TEST_F(CardPrint, FamilySlotsStopAfterSevenRowsAndLeaveTheDeadWithoutAge)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", false, 9);
    TCardPrint print;
    std::vector<TPrintSlot> written;
    print.CollectFamilySlots(written);
    ASSERT_EQ(written.size(), 35u);
    for (int i = 1; i <= 7; ++i)
        for (std::size_t f = 0; f < kFamilyFields.size(); ++f)
            EXPECT_EQ(written[(i - 1) * 5 + f].Name, kFamilyFields[f] + std::to_string(i));
    const std::map<std::string, std::string> v = AsMap(written);
    EXPECT_EQ(v.at("cheng_w1"), "妻");
    EXPECT_EQ(v.at("xing_m1"), "李华");
    EXPECT_EQ(v.at("nian_l1"), "46");
    EXPECT_EQ(v.at("zheng_zmm1"), "中共党员");
    EXPECT_EQ(v.at("gong_zdwjzw1"), "某某市第一中学教师");
    EXPECT_EQ(v.at("nian_l2"), "21");
    // "已故" in the work text: no age, the other four written.
    EXPECT_EQ(v.at("nian_l3"), "");
    EXPECT_EQ(v.at("cheng_w3"), "夫");
    EXPECT_EQ(v.at("xing_m3"), "王建国");
    EXPECT_EQ(v.at("gong_zdwjzw3"), "某某市机械厂退休职工（已故）");
    EXPECT_EQ(v.at("zheng_zmm3"), "中共党员");
    EXPECT_EQ(v.at("nian_l4"), "76");
    EXPECT_EQ(v.count("xing_m8"), 0u);
}

TEST_F(CardPrint, AppointmentFormFillsEverySlotOnceAndShowsThePage)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", true, 9);
    TCardPrint print;
    EXPECT_EQ(print.Kind, 1);
    EXPECT_EQ(print.PageCount, "1");
    EXPECT_TRUE(print.ShowAppointmentForm(nullptr));
    ASSERT_EQ(shown.ShownList().size(), 1u);
    const std::string page = shown.ShownList()[0].PageXml;
    EXPECT_EQ(page, print.PageText());
    EXPECT_EQ(Muti(page), "1");
    for (const std::string& slot : kPersonSlots)
        EXPECT_EQ(Values(page, slot).size(), 1u) << slot;
    EXPECT_EQ(Values(page, "cheng_bdw"), std::vector<std::string> { "" });
    EXPECT_EQ(Values(page, "xian_rzw")[0], "某某市发展和改革委员会副主任、党组成员");
    for (int i = 1; i <= 7; ++i)
        for (const std::string& f : kFamilyFields)
            EXPECT_EQ(Values(page, f + std::to_string(i)).size(), 1u) << f << i;

    // The page library reads the same values back.
    const PageDocument doc = PageDocument::FromXml(page);
    EXPECT_EQ(doc.Copies(), 1);
    EXPECT_EQ(doc.Value("xing_m", 0), "王大明");
    EXPECT_EQ(doc.Value("XING_M1", 0), "李华");
    EXPECT_EQ(TStringHelper::DecodeBase64(doc.Value("P1_Photo", 0)), PhotoJpeg());
}

TEST_F(CardPrint, RegistrationFormUsesItsTemplateAndTheShortPost)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", true);
    TCardPrint print;
    EXPECT_TRUE(print.ShowRegistrationForm(nullptr));
    EXPECT_EQ(print.Kind, 0);
    ASSERT_EQ(shown.ShownList().size(), 1u);
    const std::string page = shown.ShownList()[0].PageXml;
    EXPECT_EQ(PageDocument::FromXml(page).Title(), "公务员登记表");
    EXPECT_EQ(Values(page, "xian_rzw"), std::vector<std::string> { "市发改委副主任" });
    // Four family rows: the fifth group of written stays without values.
    EXPECT_EQ(Values(page, "xing_m4").size(), 1u);
    EXPECT_TRUE(Values(page, "xing_m5").empty());
}

TEST_F(CardPrint, PhotoSlotOnlyForAPhotoRow)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", false);
    {
        TCardPrint print;
        EXPECT_TRUE(print.ShowAppointmentForm(nullptr));
    }
    ASSERT_EQ(shown.ShownList().size(), 1u);
    EXPECT_TRUE(Values(shown.ShownList()[0].PageXml, "P1_Photo").empty());

    // A photo row with no bytes gives one empty value.
    TCommonStru* a57 = GetPsnStru().FindStru("A57");
    a57->Append();
    TCardPrint print;
    EXPECT_TRUE(print.ShowAppointmentForm(nullptr));
    ASSERT_EQ(shown.ShownList().size(), 2u);
    EXPECT_EQ(Values(shown.ShownList()[1].PageXml, "P1_Photo"), std::vector<std::string> { "" });
}

TEST_F(CardPrint, SlotNamesInCapitalsStillMatchAndValuesAreEscaped)
{
    PatchTemplate(env.Folder(), "Table/rmb.xml", [](std::string& t) {
        Replace(t, "<f n=\"xing_m\"/>", "<F n=\"XING_M\"/>");
        Replace(t, "<f n=\"sfzh\"/>", "<f n=\"SFZH\"/>");
    });
    FillPerson(TStringHelper::NewGuid(), "A&B<C>'\"", false);
    TCardPrint print;
    EXPECT_TRUE(print.ShowAppointmentForm(nullptr));
    ASSERT_EQ(shown.ShownList().size(), 1u);
    const std::string page = shown.ShownList()[0].PageXml;
    EXPECT_EQ(Values(page, "xing_m"), std::vector<std::string> { "A&B<C>'\"" });
    EXPECT_EQ(Values(page, "sfzh"), std::vector<std::string> { "320102197503120018" });
    EXPECT_NE(page.find("A&amp;B&lt;C&gt;"), std::string::npos);
    EXPECT_EQ(page.find("A&B"), std::string::npos);
}

TEST_F(CardPrint, BrokenTemplatesThrowAndShowNothing)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", true);
    std::filesystem::remove(env.Folder().File("Table/rmb.xml"));
    {
        TCardPrint print;
        try {
            print.ShowAppointmentForm(nullptr);
            ADD_FAILURE() << "no error for a missing template";
        } catch (const TCardPrintError& e) {
            EXPECT_NE(std::string(e.what()).find("rmb.xml"), std::string::npos) << e.what();
        }
    }
    testsupport::WriteFileBytes(env.Folder().File("Table/pelkdjb.xml"), "<pagedoc><page></pagedoc>");
    {
        TCardPrint print;
        EXPECT_THROW(print.ShowRegistrationForm(nullptr), TCardPrintError);
    }
    EXPECT_TRUE(shown.ShownList().empty());
}

TEST_F(CardPrint, AMissingSlotStopsThePersonWithoutShowing)
{
    PatchTemplate(env.Folder(), "Table/rmb.xml", [](std::string& t) { Replace(t, "<f n=\"sfzh\"/>", ""); });
    FillPerson(TStringHelper::NewGuid(), "王大明", true);
    TCardPrint print;
    EXPECT_FALSE(print.ShowAppointmentForm(nullptr));
    EXPECT_TRUE(shown.ShownList().empty());
    // What came before the missing slot was written, nothing after it.
    const std::string page = print.PageText();
    EXPECT_EQ(Values(page, "zw_cc").size(), 1u);
    EXPECT_TRUE(Values(page, "P1_Photo").empty());
    EXPECT_TRUE(Values(page, "xing_m1").empty());
}

TEST_F(CardPrint, NoBasicDataRowWritesNothing)
{
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i)
        psn.GetStru(i)->ClearRows();
    TCardPrint print;
    EXPECT_FALSE(print.ShowAppointmentForm(nullptr));
    EXPECT_TRUE(shown.ShownList().empty());
    EXPECT_TRUE(Values(print.PageText(), "xing_m").empty());
}

TEST_F(CardPrint, BatchAccumulatesThePersonsInKeyOrderAndShowsOnce)
{
    std::vector<std::string> keys;
    const char* names[] = { "甲一", "乙二", "丙三" };
    for (int i = 0; i < 3; ++i) {
        keys.push_back(TStringHelper::NewGuid());
        FillPerson(keys.back(), names[i], i != 1, 2);
        TPsnStru& psn = GetPsnStru();
        for (int s = 0; s < psn.StruCount(); ++s)
            psn.GetStru(s)->Post(); // the rows as the card leaves them after its checks
        ASSERT_TRUE(dtmSQL->SavePerson());
    }
    std::reverse(keys.begin(), keys.end());
    TCardPrint print;
    EXPECT_TRUE(print.ShowAppointmentForm(&keys));
    EXPECT_EQ(print.PageCount, "3");
    ASSERT_EQ(shown.ShownList().size(), 1u);
    const std::string page = shown.ShownList()[0].PageXml;
    EXPECT_EQ(Muti(page), "3");
    EXPECT_EQ(Values(page, "xing_m"), (std::vector<std::string> { "丙三", "乙二", "甲一" }));
    EXPECT_EQ(Values(page, "P1_Photo").size(), 2u); // the second person has no photo
    EXPECT_EQ(Values(page, "xing_m1").size(), 3u);
    const PageDocument doc = PageDocument::FromXml(page);
    EXPECT_EQ(doc.Copies(), 3);
    EXPECT_EQ(doc.PageCount(), 6);

    // A key that is not in the database: that person adds nothing, muti still counts it.
    PageShowCapture again;
    std::vector<std::string> withUnknown { keys[0], TStringHelper::NewGuid() };
    TCardPrint second;
    second.ShowRegistrationForm(&withUnknown);
    ASSERT_EQ(again.ShownList().size(), 1u);
    EXPECT_EQ(Muti(again.ShownList()[0].PageXml), "2");
    EXPECT_EQ(Values(again.ShownList()[0].PageXml, "xing_m"), std::vector<std::string> { "丙三" });
}

TEST_F(CardPrint, ShippedTemplatesHoldEverySlotAndDrawThem)
{
    std::set<std::string> written(kPersonSlots.begin(), kPersonSlots.end());
    for (int i = 1; i <= 7; ++i)
        for (const std::string& f : kFamilyFields)
            written.insert(f + std::to_string(i));
    written.insert(TCardPrint::ResumeNextSlot); // drawn on the added page only
    const struct {
        const char* File;
        const char* Title;
        std::set<std::string> NotDrawn;
    } forms[] = {
        { "Table/rmb.xml", "干部任免审批表", { "zz_mm", "zw_cc", "sfzh" } },
        { "Table/pelkdjb.xml", "公务员登记表", {} },
    };
    for (const auto& form : forms) {
        const std::string file = env.Folder().File(form.File);
        const PageDocument doc = PageDocument::FromFile(file);
        EXPECT_EQ(doc.Title(), form.Title);
        ASSERT_EQ(doc.Sheets().size(), 3u) << form.File;
        EXPECT_EQ(doc.Sheets()[0].When, "");
        EXPECT_EQ(doc.Sheets()[1].When, "");
        EXPECT_EQ(doc.Sheets()[2].When, TCardPrint::ResumeNextSlot) << "the resume's continuation page";
        pugi::xml_document xml;
        ASSERT_TRUE(xml.load_file(file.c_str()));
        const pugi::xml_node data = FindPageData(xml.document_element());
        ASSERT_TRUE(data) << form.File;
        std::set<std::string> drawn;
        for (const PageSheet& sheet : doc.Sheets())
            for (const PageItem& item : sheet.Items) {
                EXPECT_GE(item.X, 0);
                EXPECT_LE(item.X + item.W, sheet.Width) << item.Slot << item.Text;
                EXPECT_LE(item.Y + item.H, sheet.Height) << item.Slot << item.Text;
                if (!item.Slot.empty()) {
                    EXPECT_TRUE(written.count(item.Slot)) << form.File << ": unknown slot " << item.Slot;
                    drawn.insert(item.Slot);
                }
            }
        const auto children = data.children("f");
        EXPECT_EQ(std::distance(children.begin(), children.end()), static_cast<long>(written.size())) << form.File;
        for (const std::string& slot : written) {
            EXPECT_TRUE(FindPageSlot(data, slot)) << form.File << ": no slot " << slot;
            EXPECT_EQ(drawn.count(slot), form.NotDrawn.count(slot) ? 0u : 1u) << form.File << ": " << slot;
        }
    }
}

TEST_F(CardPrint, FilledFormsRenderAndTheResumeFitsItsBox)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", true);
    const struct {
        bool Appointment;
        const char* Name;
    } forms[] = { { true, "cardprint-rmb" }, { false, "cardprint-pelkdjb" } };
    for (const auto& form : forms) {
        PageShowCapture capture;
        TCardPrint print;
        ASSERT_TRUE(form.Appointment ? print.ShowAppointmentForm(nullptr) : print.ShowRegistrationForm(nullptr));
        ASSERT_EQ(capture.ShownList().size(), 1u);
        const PageDocument doc = PageDocument::FromXml(capture.ShownList()[0].PageXml);
        ASSERT_EQ(doc.PageCount(), 2);
        const auto files
            = SavePagePngs(doc, QString::fromStdString((testsupport::ArtifactsDir() / form.Name).string()));
        EXPECT_EQ(files.size(), 2u);

        // The resume: every laid-out entry line has its head at the left and its text at the tab column, all
        // inside the box.
        const PageItem* resume = nullptr;
        for (const PageItem& item : doc.Sheets()[0].Items)
            if (item.Slot == "P1_JianL")
                resume = &item;
        ASSERT_NE(resume, nullptr);
        const PageTextLayout layout = LayoutPageText(*resume, doc.Value("P1_JianL", 0));
        EXPECT_TRUE(layout.Fits);
        EXPECT_DOUBLE_EQ(layout.Size, 12); // this resume is short enough for the full size
        int heads = 0;
        for (const PageTextLine& l : layout.Lines) {
            EXPECT_LE(l.Y + layout.LineHeight, resume->H - resume->Pad + 0.01);
            if (l.X < resume->Pad + 0.01)
                ++heads;
        }
        EXPECT_EQ(heads, 6) << doc.Value("P1_JianL", 0);
    }

    // A resume three times as long still fits, at a smaller size.
    std::string longResume;
    for (int i = 0; i < 3; ++i)
        longResume += LaidOutResume();
    GetPsnStru().FindStru("A01")->FieldByName("JL").SetValue(longResume);
    GetPsnStru().FindStru("A01")->FieldByName("A0101").SetValue("欧阳中华");
    PageShowCapture capture;
    TCardPrint print;
    ASSERT_TRUE(print.ShowAppointmentForm(nullptr));
    const PageDocument doc = PageDocument::FromXml(capture.ShownList()[0].PageXml);
    for (const PageItem& item : doc.Sheets()[0].Items)
        if (item.Slot == "P1_JianL") {
            const PageTextLayout layout = LayoutPageText(item, longResume);
            EXPECT_TRUE(layout.Fits);
            EXPECT_LT(layout.Size, 12);
        }
    SavePagePngs(doc, QString::fromStdString((testsupport::ArtifactsDir() / "cardprint-rmb-long").string()));
}

namespace {

// A laid-out resume of Count entries, each with its own mark "岗位<n>号" and enough text to wrap.
std::string ManyEntries(int Count)
{
    std::string typed;
    for (int i = 0; i < Count; ++i) {
        const int year = 1960 + i;
        typed += std::to_string(year) + ".03--" + std::to_string(year + 1) + ".02 在某某市人民政府办公室从事综合文字"
            + "工作，任岗位" + std::to_string(i + 1) + "号科员并兼任机关党支部组织委员\r\n";
    }
    TJLCut cut;
    EXPECT_TRUE(cut.Execute(typed));
    return cut.GetText();
}

// The fixture person with a resume of Count entries; answers the resume.
std::string PersonWithEntries(int Count, bool Photo = false)
{
    FillPerson(TStringHelper::NewGuid(), "王大明", Photo);
    const std::string resume = ManyEntries(Count);
    GetPsnStru().FindStru("A01")->FieldByName("JL").SetValue(resume);
    return resume;
}

std::string PdfText(const std::string& Pdf)
{
    testsupport::TempDir dir;
    const std::string out = dir.File("page.txt");
    const std::string command = "pdftotext -enc UTF-8 '" + Pdf + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << " (pdftotext is in poppler-utils)";
    std::string text = testsupport::ReadFileBytes(out);
    // Lines and blanks as the PDF happens to break them do not matter.
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\f'; });
    return text;
}

// Line breaks as the page's XML text keeps them (CR LF becomes LF).
std::string WithoutCr(std::string Text)
{
    std::erase(Text, '\r');
    return Text;
}

const PageItem* SlotItem(const PageSheet& Sheet, const std::string& Slot)
{
    for (const PageItem& item : Sheet.Items)
        if (item.Type == PageItem::Kind::Field && EqualsNoCase(item.Slot, Slot))
            return &item;
    return nullptr;
}

} // namespace

TEST_F(CardPrint, AResumeTooLongForItsBoxContinuesOnAnAddedPageAndEveryEntryIsPrinted)
{
    const struct {
        bool Appointment;
        const char* Name;
    } forms[] = { { true, "cardprint-rmb-resume-continued" }, { false, "cardprint-pelkdjb-resume-continued" } };
    for (const auto& form : forms) {
        PersonWithEntries(40, true);
        PageShowCapture capture;
        Services::ScriptedAnswers boxes;
        boxes.Box(Services::Answer::Ok);
        TCardPrint print;
        ASSERT_TRUE(form.Appointment ? print.ShowAppointmentForm(nullptr) : print.ShowRegistrationForm(nullptr));
        EXPECT_TRUE(print.ResumeContinued());
        ASSERT_EQ(boxes.ShownList().size(), 1u) << "the clerk is told before printing";
        EXPECT_EQ(
            boxes.ShownList()[0].text.toStdString(), "简历较长，超出表格的部分将接续打印在附加的“简历（续）”页上。");
        ASSERT_EQ(capture.ShownList().size(), 1u);

        const PageDocument doc = PageDocument::FromXml(capture.ShownList()[0].PageXml);
        ASSERT_EQ(doc.PageCount(), 3) << "the two pages of the form and one added page";
        EXPECT_EQ(doc.SheetOfPage(2).When, TCardPrint::ResumeNextSlot);
        // What stays in the form's box fits it at the smallest size.
        const PageItem* box = SlotItem(doc.SheetOfPage(0), TCardPrint::ResumeSlot);
        ASSERT_NE(box, nullptr);
        const PageTextLayout first = LayoutPageText(*box, doc.Value(TCardPrint::ResumeSlot, 0));
        EXPECT_TRUE(first.Fits);
        EXPECT_DOUBLE_EQ(first.Size, box->FitMin);
        const PageItem* next = SlotItem(doc.SheetOfPage(2), TCardPrint::ResumeNextSlot);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(LayoutPageText(*next, doc.Value(TCardPrint::ResumeNextSlot, 0)).Fits);

        const std::string pdf = (testsupport::ArtifactsDir() / (std::string(form.Name) + ".pdf")).string();
        SavePagePdf(doc, QString::fromStdString(pdf));
        const std::string text = PdfText(pdf);
        for (int i = 1; i <= 40; ++i) {
            const std::string year = std::to_string(1959 + i);
            EXPECT_NE(text.find(year + ".03--" + std::to_string(1960 + i) + ".02"), std::string::npos) << i;
            EXPECT_NE(text.find("岗位" + std::to_string(i) + "号"), std::string::npos) << "entry " << i << " printed";
        }
        EXPECT_NE(text.find("简历（续）"), std::string::npos);
        const QString png
            = QString::fromStdString((testsupport::ArtifactsDir() / (std::string(form.Name) + "-3.png")).string());
        EXPECT_TRUE(RenderPageImage(doc, 2).save(png, "PNG"));
    }
}

TEST_F(CardPrint, AResumeLongerThanTwoBoxesGetsMorePagesAndShortOnesNone)
{
    const struct {
        int Entries;
        int AddedPages;
    } cases[] = { { 6, 0 }, { 40, 1 }, { 200, 0 /* counted below */ } };
    for (const auto& c : cases) {
        const std::string resume = PersonWithEntries(c.Entries);
        PageShowCapture capture;
        Services::ScriptedAnswers boxes;
        boxes.Box(Services::Answer::Ok);
        TCardPrint print;
        ASSERT_TRUE(print.ShowAppointmentForm(nullptr));
        const PageDocument doc = PageDocument::FromXml(capture.ShownList()[0].PageXml);
        const int added = doc.PageCount() - 2;
        if (c.Entries == 200)
            EXPECT_GE(added, 3) << "one added page is not enough";
        else
            EXPECT_EQ(added, c.AddedPages) << c.Entries;
        EXPECT_EQ(print.ResumeContinued(), added > 0);
        EXPECT_EQ(boxes.ShownList().size(), added > 0 ? 1u : 0u);

        // The pieces, in page order, hold every entry once, and each fits its box.
        std::string printed;
        for (int p = 0; p < doc.PageCount(); ++p) {
            const std::string slot = p == 0 ? std::string(TCardPrint::ResumeSlot)
                                            : std::string(TCardPrint::ResumeSlot) + "_" + std::to_string(p);
            if (p == 1)
                continue; // the form's second page
            const PageItem* item = SlotItem(doc.SheetOfPage(p), slot);
            ASSERT_NE(item, nullptr) << slot;
            const std::string piece = doc.Value(slot, 0);
            EXPECT_TRUE(LayoutPageText(*item, piece).Fits) << slot;
            printed += (printed.empty() ? "" : "\n") + WithoutCr(piece);
        }
        std::string whole = WithoutCr(resume);
        while (!whole.empty() && whole.back() == '\n')
            whole.pop_back();
        while (!printed.empty() && printed.back() == '\n')
            printed.pop_back();
        EXPECT_EQ(printed, whole) << "nothing lost, nothing twice";
    }
}

TEST_F(CardPrint, ATemplateWithoutTheAddedPageTellsThatTheRestCannotBePrinted)
{
    PatchTemplate(env.Folder(), "Table/rmb.xml", [](std::string& t) { Replace(t, "when=\"P1_JianL_2\"", ""); });
    const std::string resume = PersonWithEntries(40);
    PageShowCapture capture;
    Services::ScriptedAnswers boxes;
    boxes.Box(Services::Answer::Ok);
    TCardPrint print;
    ASSERT_TRUE(print.ShowAppointmentForm(nullptr));
    EXPECT_TRUE(print.ResumeCut());
    ASSERT_EQ(boxes.ShownList().size(), 1u);
    EXPECT_EQ(
        boxes.ShownList()[0].text.toStdString(), "简历较长，打印模板中没有“简历（续）”页，超出表格的部分无法打印。");
    const std::vector<std::string> printed = Values(capture.ShownList()[0].PageXml, "P1_JianL");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(WithoutCr(printed[0]), WithoutCr(resume)) << "the whole resume stays in its box";
}

TEST_F(CardPrint, InABatchOnlyThePersonsWithALongResumeGetTheAddedPage)
{
    std::vector<std::string> keys;
    for (const int entries : { 40, 6, 40 }) {
        keys.push_back(TStringHelper::NewGuid());
        FillPerson(keys.back(), "人员" + std::to_string(keys.size()), false, 1);
        GetPsnStru().FindStru("A01")->FieldByName("JL").SetValue(ManyEntries(entries));
        TPsnStru& psn = GetPsnStru();
        for (int s = 0; s < psn.StruCount(); ++s)
            psn.GetStru(s)->Post();
        ASSERT_TRUE(dtmSQL->SavePerson());
    }
    PageShowCapture capture;
    Services::ScriptedAnswers boxes;
    boxes.Box(Services::Answer::Ok);
    TCardPrint print;
    print.ShowAppointmentForm(&keys);
    EXPECT_EQ(boxes.ShownList().size(), 1u) << "told once";
    ASSERT_EQ(capture.ShownList().size(), 1u);
    const std::string page = capture.ShownList()[0].PageXml;
    const std::vector<std::string> rest = Values(page, TCardPrint::ResumeNextSlot);
    ASSERT_EQ(rest.size(), 3u) << "one value per person, in order";
    EXPECT_FALSE(rest[0].empty());
    EXPECT_TRUE(rest[1].empty()) << "the short resume has no added page";
    EXPECT_FALSE(rest[2].empty());
    const PageDocument doc = PageDocument::FromXml(page);
    ASSERT_EQ(doc.PageCount(), 3 + 2 + 3);
    EXPECT_EQ(doc.CopyOfPage(2), 0);
    EXPECT_EQ(doc.SheetOfPage(2).When, TCardPrint::ResumeNextSlot);
    EXPECT_EQ(doc.CopyOfPage(3), 1);
    EXPECT_EQ(doc.CopyOfPage(5), 2);
    EXPECT_EQ(doc.SheetOfPage(7).When, TCardPrint::ResumeNextSlot);
}

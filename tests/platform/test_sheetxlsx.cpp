// The filled sheet written as .xlsx, read back with unzip.

#include "TestSupport.h"
#include "sheet/SheetModel.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>

namespace {

// One member of the workbook (a zip file) as text.
std::string ZipMember(const std::string& zip, const std::string& member)
{
    const std::string command = "unzip -p '" + zip + "' '" + member + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(SheetXlsx, WritesTextsMergesAndHiddenRows)
{
    SheetModel m;
    ASSERT_EQ(1, m.OpenSheetFile((testsupport::FixturesDir() / "sheet-small.cll").string())) << m.LastError();
    m.SetCellText(3, 2, 0, "张三");
    m.SetCellText(3, 3, 0, "11010519491231002X");
    m.SetCellText(6, 2, 0, "0123");
    m.SetCellText(3, 6, 0, "=SUM(A1:A2)");
    m.SetCellText(2, 13, 0, "1990.09--1994.07  某大学学习\n1994.07--  某单位工作");
    m.SetCellText(3, 8, 0, "110105194912310021");
    m.ShowRows(9, 9);

    testsupport::TempDir dir;
    const std::string file = dir.File("card.xlsx");
    ASSERT_EQ(1, m.ExportXlsFile(file)) << m.LastError();

    const std::string strings = ZipMember(file, "xl/sharedStrings.xml");
    for (const char* text : { "测试登记表", "姓名", "张三", "11010519491231002X", "110105194912310021", "0123",
             "=SUM(A1:A2)", "第0项", "第2项", "某单位工作" })
        EXPECT_NE(std::string::npos, strings.find(text)) << text;

    const std::string sheet = ZipMember(file, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(0, Count(sheet, "<f>")) << "no formulas";
    // Every text cell is a shared string, never a number.
    EXPECT_TRUE(std::regex_search(sheet, std::regex("<c r=\"C3\"[^>]* t=\"s\"")));
    EXPECT_TRUE(std::regex_search(sheet, std::regex("<c r=\"F2\"[^>]* t=\"s\"")));
    for (const char* merge : { "B1:G1", "C2:D2", "G2:H4", "C3:F3", "C6:E6", "C7:E7", "B10:B11", "B13:G15" })
        EXPECT_NE(std::string::npos, sheet.find("<mergeCell ref=\"" + std::string(merge) + "\"/>")) << merge;
    // Hidden rows: 7, 11 and 16 stay hidden, 9 was shown.
    for (int row : { 7, 11, 16 })
        EXPECT_TRUE(std::regex_search(sheet, std::regex("<row r=\"" + std::to_string(row) + "\"[^>]*hidden=\"1\"")))
            << row;
    EXPECT_FALSE(std::regex_search(sheet, std::regex("<row r=\"9\"[^>]*hidden=\"1\"")));
    // Column widths and row heights as the sheet has them (1 = 20 px, row 1 = 36 px = 27 pt).
    EXPECT_TRUE(std::regex_search(sheet, std::regex("<row r=\"1\"[^>]*ht=\"27\"")));

    const std::string styles = ZipMember(file, "xl/styles.xml");
    EXPECT_NE(std::string::npos, styles.find("宋体"));
    EXPECT_NE(std::string::npos, styles.find("仿宋_GB2312"));
    EXPECT_NE(std::string::npos, styles.find("<b/>"));
    EXPECT_NE(std::string::npos, styles.find("style=\"thin\""));
    EXPECT_NE(std::string::npos, styles.find("FFF2F2F2"));
    EXPECT_NE(std::string::npos, styles.find("<sz val=\"16\"/>"));
}

TEST(SheetXlsx, ReportsAFileThatCannotBeWritten)
{
    SheetModel m;
    m.Resize(2, 2);
    m.SetCellText(1, 1, 0, "x");
    EXPECT_EQ(0, m.ExportXlsFile("/nonexistent-folder/card.xlsx"));
    EXPECT_NE(std::string::npos, m.LastError().find("/nonexistent-folder/card.xlsx")) << m.LastError();
}

} // namespace

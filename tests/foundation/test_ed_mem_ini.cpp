#include "uEDMemIni.h"

#include "TestSupport.h"
#include "uCustomLZMA.h"
#include "uGbk.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace {

// foreign-encode.ini is a GBK text as other installations write it; foreign-encode.db is the same text in
// the compressed framing, made with xz (not with our writer). Both hold, in this order: a comment and a line
// before any header, "[ GB2261A ]", a section GB4762 with padded lines, a comment, an empty line and a line
// without "=", a section Marks whose characters carry the GBK bytes of "|", "]" and "`" in their second
// byte (東, 揮, 沒), a second GB2261A and an empty section name; the lines end in CR LF, LF and CR.
void ExpectForeignContent(const TEDMemIniFile& ini)
{
    Lines names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (Lines { "GB2261A", "GB4762", "Marks", "GB2261A", "" }));

    Lines lines { "left over" };
    ini.ReadSectionValues("gb2261a", lines); // the later of the two, found whatever the letter case
    EXPECT_EQ(lines, Lines { "9=`未说明的性别|1" });
    ini.ReadSectionValues("GB4762", lines);
    EXPECT_EQ(lines, (Lines { "01=`中共党员|1", "03=`共青 团员|1" }));
    ini.ReadSectionValues("MARKS", lines);
    EXPECT_EQ(lines, (Lines { "東=`東方億|1", "a=b`揮手|0", "x=1`沒有=數|1" }));
    ini.ReadSectionValues("", lines);
    EXPECT_EQ(lines, Lines { "z=`空|1" });
    ini.ReadSectionValues("GB3304", lines);
    EXPECT_TRUE(lines.empty());

    const TCodeLine code = SplitCodeLine("東=`東方億|1");
    EXPECT_EQ(code.Code, "東");
    EXPECT_EQ(code.Caption, "東方億");
    EXPECT_EQ(code.CanChoose, "1");
}

bool IsEmpty(const TEDMemIniFile& ini)
{
    Lines names { "x" };
    ini.ReadSections(names);
    return names.empty();
}

} // namespace

TEST(EDMemIni, ReadsAForeignCompressedGbkFile)
{
    const std::string file = (testsupport::FixturesDir() / "codes" / "foreign-encode.db").string();
    TEDMemIniFile ini(file, true);
    EXPECT_EQ(ini.FileName(), file);
    EXPECT_TRUE(ini.Compressed());
    ExpectForeignContent(ini);
}

TEST(EDMemIni, ReadsAnUncompressedGbkFile)
{
    ExpectForeignContent(TEDMemIniFile((testsupport::FixturesDir() / "codes" / "foreign-encode.ini").string(), false));
}

TEST(EDMemIni, ReadsOurOwnWriterOutput)
{
    testsupport::TempDir dir;
    const std::string text = "[GB2261A]\r\n1=`男|1\r\n2=`女|1\r\n";
    std::string framed;
    ASSERT_TRUE(TLZMACompressWriter(2).CompressStream(Utf8ToGbk(text), framed));
    testsupport::WriteFileBytes(dir.File("encode.db"), framed);

    TEDMemIniFile ini(dir.File("encode.db"), true);
    Lines lines;
    ini.ReadSectionValues("GB2261A", lines);
    EXPECT_EQ(lines, (Lines { "1=`男|1", "2=`女|1" }));
}

TEST(EDMemIni, MissingOrUnreadableFilesLoadEmpty)
{
    testsupport::TempDir dir;
    std::string framed;
    ASSERT_TRUE(TLZMACompressWriter(2).CompressStream(Utf8ToGbk("[A]\r\n1=`甲|1\r\n"), framed));
    testsupport::WriteFileBytes(dir.File("truncated.db"), framed.substr(0, framed.size() / 2));
    testsupport::WriteFileBytes(dir.File("plain.db"), "[A]\r\n1=`x|1\r\n"); // not compressed at all
    testsupport::WriteFileBytes(dir.File("empty.db"), "");

    struct Case {
        std::string name;
        bool compressed;
    } cases[] = {
        { "", true },
        { dir.File("missing.db"), true },
        { dir.File("missing.db"), false },
        { dir.Path().string(), true }, // a folder: cannot be read as a file
        { dir.Path().string(), false },
        { dir.File("truncated.db"), true },
        { dir.File("plain.db"), true },
        { dir.File("empty.db"), true },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(IsEmpty(TEDMemIniFile(c.name, c.compressed))) << c.name << " " << c.compressed;

    // The same plain text read as uncompressed is fine.
    EXPECT_FALSE(IsEmpty(TEDMemIniFile(dir.File("plain.db"), false)));
}

TEST(EDMemIni, SplitsCodeLines)
{
    struct Case {
        const char* line;
        TCodeLine expected;
    } cases[] = {
        { "1=`男|1", { "1", "", "男", "1" } },
        { "110101=110100`东城区|1", { "110101", "110100", "东城区", "1" } },
        { "x=`a=b|0", { "x", "", "a=b", "0" } }, // "=" inside the caption
        { "x=`a`b|1", { "x", "", "a`b", "1" } }, // a second grave accent belongs to the caption
        { "x=a|b=c`d|1", { "x", "a|b=c", "d", "1" } }, // "|" and "=" inside the parent code
        { "x=1", { "x", "", "", "1" } }, // neither grave accent nor "|"
        { "x=a|1", { "x", "", "a", "1" } }, // no grave accent: the rest stays whole
        { "x=`|", { "x", "", "", "" } },
        { "=`|1", { "", "", "", "1" } },
    };
    for (const auto& c : cases) {
        const TCodeLine got = SplitCodeLine(c.line);
        EXPECT_EQ(got.Code, c.expected.Code) << c.line;
        EXPECT_EQ(got.SupCode, c.expected.SupCode) << c.line;
        EXPECT_EQ(got.Caption, c.expected.Caption) << c.line;
        EXPECT_EQ(got.CanChoose, c.expected.CanChoose) << c.line;
    }
}

#include "TavrelVersion.h"
#include "uHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

TEST(StringHelper, NewGuidIsVersion4InItsTextForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string g = TStringHelper::NewGuid();
        ASSERT_EQ(g.size(), 36u) << g;
        for (std::size_t p = 0; p < g.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23)
                ASSERT_EQ(g[p], '-') << g;
            else
                ASSERT_TRUE(IsUpperHex(g[p])) << g;
        }
        EXPECT_EQ(g[14], '4') << g;
        EXPECT_NE(std::string("89AB").find(g[19]), std::string::npos) << g;
        EXPECT_TRUE(seen.insert(g).second) << "repeated " << g;
    }
    const std::string braced = CreateGuidStr();
    ASSERT_EQ(braced.size(), 38u);
    EXPECT_EQ(braced.front(), '{');
    EXPECT_EQ(braced.back(), '}');
    EXPECT_EQ(braced[15], '4');
}

TEST(StringHelper, Base64LinesOf76WithCrLf)
{
    std::string line57; // 57 bytes: exactly one line of 76 characters, then CR LF
    for (int i = 0; i < 19; ++i)
        line57 += "YWFh";
    line57 += "\r\n";
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\0\xFF\xFE", 3), "AP/+" },
        { std::string(57, 'a'), line57 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TStringHelper::EncodeBase64(c.bytes), c.text);
        EXPECT_EQ(TStringHelper::DecodeBase64(c.text), c.bytes);
    }

    const std::string two = TStringHelper::EncodeBase64(std::string(58, 'a'));
    ASSERT_EQ(two.size(), 76u + 2 + 4);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_EQ(two.substr(78), "YQ==");

    std::string photo;
    for (int i = 0; i < 5000; ++i)
        photo += static_cast<char>(i * 7 % 256);
    const std::string encoded = TStringHelper::EncodeBase64(photo);
    for (std::size_t p = 0; p + 76 < encoded.size(); p += 78)
        ASSERT_EQ(encoded.substr(p + 76, 2), "\r\n") << p;
    EXPECT_EQ(TStringHelper::DecodeBase64(encoded), photo);
    // Line breaks of another writer, blanks and stray characters are ignored.
    EXPECT_EQ(TStringHelper::DecodeBase64(" Zm9v\nYm\tFy\r\n"), "foobar");
    EXPECT_EQ(TStringHelper::DecodeBase64("Zm9v*YmFy!"), "foobar");
}

TEST(StringHelper, NumberChecks)
{
    struct Case {
        const char* text;
        bool integer, digits, numeric;
    } cases[] = {
        { "12", true, true, true },
        { "-5", true, false, false },
        { "+7", true, false, false },
        { "$1F", true, false, false },
        { "0x1f", true, false, false },
        { "X10", true, false, false },
        { "-$10", true, false, false },
        { " 12", true, true, true },
        { "12 ", false, true, true },
        { "\t12", false, true, true },
        { "", false, true, false },
        { "   ", false, true, false },
        { "2147483647", true, true, true },
        { "2147483648", false, true, true },
        { "-2147483648", true, false, false },
        { "-2147483649", false, false, false },
        { "$7FFFFFFF", true, false, false },
        { "$80000000", false, false, false },
        { "$", false, false, false },
        { "0x", false, false, false },
        { "-", false, false, false },
        { "1 2", false, false, false },
        { "123-4", false, false, false },
        { " 123 ", false, true, true },
        { "１２３", false, false, false }, // full-width digits
        { "4", true, true, true },
        { "2.5", false, false, true },
        { "2.5.1", false, false, false },
        { "2.", false, false, false },
        { ".5", false, false, false },
        { "四年", false, false, false },
        { "1e3", false, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TStringHelper::IsInteger(c.text), c.integer) << "IsInteger '" << c.text << "'";
        EXPECT_EQ(TStringHelper::IsDigits(c.text), c.digits) << "IsDigits '" << c.text << "'";
        EXPECT_EQ(TStringHelper::IsNumeric(c.text), c.numeric) << "IsNumeric '" << c.text << "'";
    }
}

TEST(StringHelper, MidStrCountsCharacters)
{
    struct Case {
        const char* text;
        int start, count;
        const char* result;
    } cases[] = {
        { "中华人民", 2, 2, "华人" },
        { "中华人民", 1, 4, "中华人民" },
        { "中华人民", 3, 10, "人民" },
        { "中华人民", 5, 1, "" },
        { "中华人民", 0, 1, "中" },
        { "中华人民", 2, 0, "" },
        { "中华人民", 2, -1, "" },
        { "a中b", 2, 1, "中" },
        { "", 1, 3, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStringHelper::MidStr(c.text, c.start, c.count), c.result)
            << c.text << " " << c.start << " " << c.count;
}

TEST(StringHelper, PlainRoutines)
{
    struct Pipe {
        const char* text;
        const char* last;
    } pipes[]
        = { { "a|b|c", "c" }, { "abc", "abc" }, { "a|b|", "" }, { "", "" }, { "|", "" }, { "单位|科长", "科长" } };
    for (const auto& c : pipes)
        EXPECT_EQ(GetLastPipeItem(c.text), c.last) << c.text;

    struct Spaces {
        const char* text;
        const char* result;
    } spaces[] = { { "  a b  c ", "  abc" }, { "", "" }, { "   ", "   " }, { "a\tb c", "a\tbc" }, { "张 三", "张三" } };
    for (const auto& c : spaces)
        EXPECT_EQ(RemoveSpaces(c.text), c.result) << c.text;
}

TEST(StringHelper, NameCaseTouchesAsciiLettersOnly)
{
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        { "A0141a", "a0141A", true },
        { "GbK", "GBK", true },
        { "", "", true },
        { "中共党员", "中共党员", true },
        { "中共党员x", "中共党员X", true },
        { "中共党员", "中共党", false },
        { "atcod", "atcode", false },
        { "[", "{", false }, // '[' and '{' are 0x20 apart, as letters are, but are not letters
        { "@", "`", false },
        { std::string("a\0b", 3), std::string("A\0B", 3), true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(UpperName(c.a) == UpperName(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(LowerName(c.a) == LowerName(c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(UpperName("a0141a中z"), "A0141A中Z");
    EXPECT_EQ(LowerName("A0141A中Z"), "a0141a中z");
    EXPECT_EQ(TrimBlanks(" \t\r\n 张 三 \x01"), "张 三");
    EXPECT_EQ(TrimBlanks("  "), "");
}

TEST(StringHelper, SubStrPositionsCountGbkBytes)
{
    struct Case {
        std::string sub, text;
        std::vector<std::string> positions;
    } cases[] = {
        { "\r\n", "a\r\nbc\r\n", { "2", "6" } },
        { "\r\n", "中\r\n文\r\n", { "3", "7" } }, // a Chinese character counts two
        { "aa", "aaaa", { "1", "3" } }, // occurrences never overlap
        { "aa", "aaa", { "1" } },
        { "\r\n", "abc", {} },
        { "\r\n", "", {} },
        { "", "abc", {} },
        { "abcd", "abc", {} },
    };
    for (const auto& c : cases) {
        std::vector<std::string> list { "stale" };
        GetSubStrPositions(c.sub, c.text, list);
        EXPECT_EQ(list, c.positions) << c.text;
    }
}

TEST(StringHelper, NormalizeParagraphs)
{
    const std::string indent(18, ' ');
    struct Case {
        std::string text, result;
    } cases[] = {
        { "P1\r\n\r\nP2", "P1\r\n\r\n" + indent + "P2" },
        { "P1\r\n\r\n" + indent + "P2", "P1\r\n\r\n" + indent + "P2" },
        { "P1\n\nP2\r\rP3", "P1\r\n\r\n" + indent + "P2\r\n\r\n" + indent + "P3" },
        { "P1\r\n   \r\nP2", "P1\r\n\r\n" + indent + "P2" }, // a line of spaces is an empty line
        { "line one\r\nline two", "line oneline two" }, // single breaks join the lines
        { "a\tb", "ab" },
        { "1990.09—1994.07　学习", "1990.09--1994.07  学习" },
        { "", "" },
    };
    for (const auto& c : cases) {
        std::string s = c.text;
        NormalizeParagraphs(s);
        EXPECT_EQ(s, c.result) << c.text;
    }
}

TEST(StringHelper, FreeStringsObjectsFreesAndClears)
{
    static int alive = 0;
    struct Obj {
        Obj() { ++alive; }
        ~Obj() { --alive; }
    };
    std::vector<std::pair<std::string, Obj*>> list { { "a", new Obj }, { "b", new Obj }, { "c", nullptr } };
    EXPECT_EQ(alive, 2);
    FreeStringsObjects(list);
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(list.empty());
}

TEST(StringHelper, FileVersionOfTheProgramItself)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetFileVersion(self), TAVREL_VERSION);
    EXPECT_FALSE(std::string(TAVREL_VERSION).empty());
    EXPECT_EQ(GetFileVersion("/etc/hostname"), "");
    EXPECT_EQ(GetFileVersion("/no/such/file"), "");
    EXPECT_EQ(GetFileVersion(""), "");
}

TEST(StringHelper, StringStreamHoldsACopyAtItsStart)
{
    const std::string bytes("ab\0cd", 5);
    TsdStringStream stream(bytes);
    char first = 0;
    stream.get(first);
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(stream.ReadString(), bytes);
    EXPECT_EQ(TsdStringStream("").ReadString(), "");
}

namespace {

bool FakeDecoder(std::string_view data, TBitmap& bitmap)
{
    if (data != "picture")
        return false;
    bitmap.Width = 2;
    bitmap.Height = 1;
    bitmap.Pixels = { 0xFFFF0000u, 0xFF00FF00u };
    return true;
}

bool LyingDecoder(std::string_view, TBitmap& bitmap)
{
    bitmap.Width = 100;
    bitmap.Height = 100; // no pixels
    return true;
}

struct Sink : TPictureSink {
    TBitmap got { -1, -1, {} };
    void Assign(const TBitmap& b) override { got = b; }
};

} // namespace

TEST(StringHelper, PicturesGoThroughTheRegisteredDecoder)
{
    TBitmap bitmap { 5, 5, std::vector<std::uint32_t>(25) };
    SetPictureDecoder(nullptr);
    TStringHelper::StringToBitmap("picture", bitmap);
    EXPECT_TRUE(bitmap.Empty()); // no decoder: nothing readable

    SetPictureDecoder(FakeDecoder);
    TStringHelper::StringToBitmap("picture", bitmap);
    EXPECT_EQ(bitmap.Width, 2);
    EXPECT_EQ(bitmap.Height, 1);
    TStringHelper::StringToBitmap("damaged", bitmap);
    EXPECT_EQ(bitmap.Width, 0);
    EXPECT_EQ(bitmap.Height, 0);

    Sink sink;
    TStringHelper::LoadPicture("picture", sink);
    EXPECT_EQ(sink.got.Width, 2);
    TStringHelper::LoadPicture("", sink);
    EXPECT_TRUE(sink.got.Empty());

    SetPictureDecoder(LyingDecoder); // a size without pixels is no picture
    TStringHelper::StringToBitmap("picture", bitmap);
    EXPECT_TRUE(bitmap.Empty());
    SetPictureDecoder(nullptr);
}

#include "uJLFix.h"

#include "uGbk.h"
#include "uHelper.h"

#include "sheet/SheetModel.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------------------------
// Regular expressions: PCRE2 on UTF-8 text, whole characters. Case-sensitive, "." matches every character
// including CR and LF, "^" only the start of the subject, greedy quantifiers ("*?" lazy). The patterns below
// write "\s" as the ASCII blanks (space, tab, CR, LF, form feed), and a run of "." that counts n bytes of GBK
// text as whole characters worth n bytes (an ASCII character one, any other two).

class TRegExpr {
public:
    struct TMatch {
        std::vector<std::optional<std::string>> Groups; // 0 the whole match; unset: the group took no part
        int LastGroup = 0; // the number of the last group that took part

        std::string Group(std::size_t n) const { return n < Groups.size() && Groups[n] ? *Groups[n] : std::string(); }
    };
    using TReplacer = std::function<std::string(const TMatch&)>;

    TRegExpr() = default;
    ~TRegExpr()
    {
        for (auto& [pattern, code] : codes_)
            pcre2_code_free(code);
        if (data_)
            pcre2_match_data_free(data_);
    }
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    // The first match at or after byte offset start, or nothing.
    std::optional<TMatch> Exec(const std::string& pattern, const std::string& subject, std::size_t start = 0)
    {
        pcre2_code* code = Code(pattern);
        const int rc
            = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, data_, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            return std::nullopt;
        if (rc < 0)
            throw std::runtime_error("resume layout: matching failed: " + Message(rc));
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
        TMatch match;
        match.LastGroup = rc - 1;
        match.Groups.resize(rc);
        for (int i = 0; i < rc; ++i)
            if (ovector[2 * i] != PCRE2_UNSET)
                match.Groups[i] = subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
        lastStart_ = ovector[0];
        lastEnd_ = ovector[1];
        return match;
    }

    bool Matches(const std::string& pattern, const std::string& subject) { return Exec(pattern, subject).has_value(); }

    // Every match, left to right and without overlap, replaced by what replace answers for it.
    std::string Replace(const std::string& pattern, const std::string& subject, const TReplacer& replace)
    {
        std::string out;
        std::size_t pos = 0;
        std::size_t copied = 0;
        while (pos <= subject.size()) {
            auto match = Exec(pattern, subject, pos);
            if (!match)
                break;
            out.append(subject, copied, lastStart_ - copied);
            out += replace(*match);
            copied = lastEnd_;
            if (lastEnd_ > lastStart_) {
                pos = lastEnd_;
            } else { // an empty match: step over one character
                if (lastEnd_ >= subject.size())
                    break;
                pos = lastEnd_ + Utf8SeqLength(static_cast<unsigned char>(subject[lastEnd_]));
                out.append(subject, copied, pos - copied);
                copied = pos;
            }
        }
        out.append(subject, copied, std::string::npos);
        return out;
    }

private:
    pcre2_code* Code(const std::string& pattern)
    {
        auto found = codes_.find(pattern);
        if (found != codes_.end())
            return found->second;
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
            PCRE2_UTF | PCRE2_DOTALL, &error, &offset, nullptr);
        if (!code)
            throw std::runtime_error("resume layout: bad pattern at " + std::to_string(offset) + ": " + Message(error));
        codes_.emplace(pattern, code);
        if (!data_)
            data_ = pcre2_match_data_create(32, nullptr);
        return code;
    }

    static std::string Message(int error)
    {
        PCRE2_UCHAR buffer[256];
        if (pcre2_get_error_message(error, buffer, sizeof buffer) < 0)
            return "error " + std::to_string(error);
        return reinterpret_cast<const char*>(buffer);
    }

    std::map<std::string, pcre2_code*> codes_;
    pcre2_match_data* data_ = nullptr;
    std::size_t lastStart_ = 0;
    std::size_t lastEnd_ = 0;
};

namespace {

const std::string kCrLf = "\r\n";
const std::string kIndent(18, ' ');

// "\s" and "\S": the ASCII blanks.
const std::string kBlank = "[\\t\\n\\f\\r ]";
const std::string kNonBlank = "[^\\t\\n\\f\\r ]";

// Characters worth exactly n bytes of GBK text.
std::string GbkBytes(int n)
{
    static const std::string ascii = "[\\x{00}-\\x{7F}]";
    static const std::string wide = "[^\\x{00}-\\x{7F}]";
    if (n <= 0)
        return {};
    if (n == 1)
        return ascii;
    return "(?:" + ascii + GbkBytes(n - 1) + "|" + wide + GbkBytes(n - 2) + ")";
}

// The end of a date head: a date, two Chinese characters (four bytes) and 2 to 5 blanks, or 2 to 9 blanks.
const std::string kRangeEnd = "\\d{4}\\.\\d{2}|" + GbkBytes(4) + kBlank + "{2,5}|" + kBlank + "{2,9}";

const std::string kStartPattern = "^\\d{4}\\.\\d{2}--\\d{4}\\.\\d{2}";
// Closed ranges: months of one or two digits, optional days, one or two hyphens or a full-width dash with
// optional blanks around it.
const std::string kClosedRangePattern = "(\\d{4}\\.)(\\d{1,2})(\\.\\d{1,2})*" + kBlank + "?(－|—|-{1,2})" + kBlank
    + "?(\\d{4}\\.)(\\d{1,2})(\\.\\d{1,2})*" + kBlank + "{0,2}";
// Ranges whose end is a date, two characters and blanks, or blanks alone.
const std::string kOpenRangePattern = "(\\d{4}\\.)(\\d{1,2})(\\.\\d{1,2})*-{1,2}(" + kRangeEnd + ")";

std::string TwoDigits(const std::string& month)
{
    return month.size() == 1 ? "0" + month : month;
}

// Both forms make an 18-byte date head.
std::string FormatRange(const TRegExpr::TMatch& m)
{
    if (m.LastGroup >= 5)
        return m.Group(1) + TwoDigits(m.Group(2)) + "--" + m.Group(5) + TwoDigits(m.Group(6)) + "  ";
    std::string end = m.Group(4);
    const std::size_t length = GbkLength(end);
    if (length < 9)
        end.append(9 - length, ' ');
    return m.Group(1) + TwoDigits(m.Group(2)) + "--" + end;
}

// Lines split at CR, LF or CR LF; a line break at the end adds no empty line.
std::vector<std::string> SplitTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(i, end - i));
        i = end;
        if (i < text.size()) {
            const bool cr = text[i] == '\r';
            ++i;
            if (cr && i < text.size() && text[i] == '\n')
                ++i;
        }
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + kCrLf;
    return text;
}

void EraseAll(std::string& s, char c)
{
    std::erase(s, c);
}

void ReplaceText(std::string& s, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    for (std::size_t pos = 0; (pos = s.find(what, pos)) != std::string::npos; pos += with.size())
        s.replace(pos, what.size(), with);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

TJLCut::TJLCut()
    : FParenPattern("(\\(|\\)|（|）)")
    , FBracketPattern("(\\([^\\(\\)]*?\\))")
    , FRangePattern("(\\d{4}\\.\\d{2}--(" + kRangeEnd + "))")
    , FInnerRangePattern("(\\(\\d{4}\\.\\d{2}--\\d{4}\\.\\d{2}[^\\)])")
    , FRegExpr(std::make_unique<TRegExpr>())
{
}

TJLCut::~TJLCut()
{
    FreeStringsObjects(FBoxes);
}

bool TJLCut::Execute(const std::string& Text)
{
    if (!IsValidUtf8(Text) || !FRegExpr->Matches(kStartPattern, Text))
        return false;
    FText = Text;
    NormalizeParagraphs(FText);
    NormalizeDates();
    NormalizeParens();
    ExtractBrackets();
    SplitLines();
    BreakInnerRanges();
    RestoreBrackets();
    RestoreParens();
    SqueezeLines();
    return true;
}

std::string TJLCut::GetText() const
{
    return JoinLines(FLines);
}

void TJLCut::NormalizeDates()
{
    FText = FRegExpr->Replace(kClosedRangePattern, FText, FormatRange);
    // A range the first pass made is matched again here and gains two more blanks; SqueezeLines drops them.
    FText = FRegExpr->Replace(kOpenRangePattern, FText, FormatRange);
}

void TJLCut::NormalizeParens()
{
    FParens.clear();
    FParenIndex = -1;
    FText = FRegExpr->Replace(FParenPattern, FText, [this](const TRegExpr::TMatch& m) {
        const std::string paren = m.Group(1);
        FParens.push_back(paren);
        if (paren == "（")
            return std::string("(");
        if (paren == "）")
            return std::string(")");
        return paren;
    });
}

void TJLCut::ExtractBrackets()
{
    FreeStringsObjects(FBoxes);
    // Innermost first, so nested brackets are taken from the inside out.
    while (FRegExpr->Matches(FBracketPattern, FText)) {
        FText = FRegExpr->Replace(FBracketPattern, FText, [this](const TRegExpr::TMatch& m) {
            auto* box = new TStringBox { CreateGuidStr(), m.Group(1) };
            FBoxes.emplace_back(box->Key, box);
            return box->Key;
        });
    }
}

void TJLCut::SplitLines()
{
    FText = FRegExpr->Replace(FRangePattern, FText, [](const TRegExpr::TMatch& m) { return kCrLf + m.Group(1); });
    FLines = SplitTextLines(FText);
    if (!FLines.empty() && FLines.front().empty())
        FLines.erase(FLines.begin());
}

void TJLCut::BreakInnerRanges()
{
    for (auto& [key, box] : FBoxes) {
        EraseAll(box->Text, ' ');
        box->Text = FRegExpr->Replace(
            FInnerRangePattern, box->Text, [](const TRegExpr::TMatch& m) { return kCrLf + kIndent + m.Group(0); });
    }
}

void TJLCut::RestoreBrackets()
{
    for (auto box = FBoxes.rbegin(); box != FBoxes.rend(); ++box)
        for (auto& line : FLines)
            ReplaceText(line, box->second->Key, box->second->Text);
}

void TJLCut::RestoreParens()
{
    const std::string joined = FRegExpr->Replace(FParenPattern, JoinLines(FLines), [this](const TRegExpr::TMatch& m) {
        ++FParenIndex;
        // Every parenthesis of the text was recorded, so the index never runs out; should it, the one found
        // stays.
        return FParenIndex < int(FParens.size()) ? FParens[FParenIndex] : m.Group(0);
    });
    FLines = SplitTextLines(joined);
}

void TJLCut::SqueezeLines()
{
    for (auto& line : FLines) {
        if (!line.empty() && !IsBlank(line.front()) && GbkLength(line) >= 18) {
            // The date head (the first 18 bytes) stays, the rest loses its blanks. A character that straddles
            // byte 18 is no blank either way.
            const std::size_t head = CutToGbkLength(line, 18).size();
            std::string rest = line.substr(head);
            EraseAll(rest, ' ');
            line = line.substr(0, head) + rest;
        } else {
            line = RemoveSpaces(line);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------

const std::vector<std::pair<int, int>>& TJLEdit::Sizes()
{
    static const std::vector<std::pair<int, int>> sizes = { { 5, 4 }, { 7, 5 }, { 8, 6 }, { 9, 6 }, { 10, 7 },
        { 11, 8 }, { 12, 8 }, { 14, 10 }, { 16, 11 }, { 18, 12 }, { 20, 14 }, { 22, 15 }, { 24, 16 }, { 26, 18 } };
    return sizes;
}

TJLEdit::TJLEdit()
{
    FEditor.SetClientWidth(400);
    FEditor.SetClientHeight(400);
    FEditor.SetFont(FFont.Name, FFont.Size);
}

void TJLEdit::FitText(const std::string& Text, bool Indent)
{
    // n: the byte column where the first line's text begins after its date head: behind the blanks that follow
    // the first pair of blanks (or the first blank); 18 without a blank.
    int n = 18;
    const std::string first = Text.substr(0, Text.find_first_of("\r\n"));
    std::size_t blank = first.find("  ");
    if (blank == std::string::npos)
        blank = first.find(' ');
    if (blank != std::string::npos) {
        const std::size_t text = first.find_first_not_of(' ', blank);
        n = int(GbkLength(std::string_view(first).substr(0, text == std::string::npos ? first.size() : text)));
    }

    const auto& sizes = Sizes();
    for (auto size = sizes.rbegin(); size != sizes.rend(); ++size) {
        const int points = size->first;
        FEditor.Clear();
        if (points > FMaxSize)
            continue;
        if (points < FMinSize) {
            FEditor.SetFont(FFont.Name, FFont.Size);
            FEditor.SetText(Text);
            return;
        }
        FFont.Size = points;
        FEditor.SetFont(FFont.Name, points);
        // The hanging indent is n byte columns of the font, in points (96 dots per inch): the continuation lines
        // start where the first line's text does.
        FEditor.SetHangingIndent(Indent ? int(std::lround(n * FEditor.ByteWidth() * 72.0 / 96.0)) : 0);
        FEditor.SetText(Text);
        if (FEditor.LineCount() * points * 7 / 4 < FEditor.Height())
            return;
    }
}

std::string TJLEdit::GetLines() const
{
    std::vector<std::string> positions;
    GetSubStrPositions(kCrLf, FEditor.Text(), positions);
    std::vector<bool> endsParagraph(std::max(0, FEditor.LineCount()), false);
    for (const auto& position : positions) {
        const int line = FEditor.LineFromChar(std::stoi(position) - 1);
        if (line >= 0 && line < int(endsParagraph.size()))
            endsParagraph[line] = true;
    }
    std::string result;
    for (int v = 0; v < FEditor.LineCount(); ++v) {
        if (v > 0) {
            result += kCrLf;
            if (!endsParagraph[v - 1])
                result += kIndent;
        }
        result += FEditor.Line(v);
    }
    return result;
}

TResumeLayout::TResumeLayout()
{
    edit_.SetClientWidth(630);
    edit_.SetClientHeight(520);
    edit_.GetFont().Name = kByteColumnFace; // one byte of the layout is one half-width column
    edit_.GetFont().Size = 12;
    edit_.SetMaxSize(12);
    edit_.SetMinSize(6);
}

void TResumeLayout::Apply(
    const std::string& Text, std::string& Stored, std::string& LaidOut, int& FontSize, int& Indent)
{
    if (cut_.Execute(Text)) {
        Stored = cut_.GetText();
        edit_.FitText(Stored, true);
    } else {
        Stored = Text;
        edit_.FitText(Text, false);
    }
    FontSize = edit_.GetFont().Size;
    Indent = edit_.GetLeftIndent();
    LaidOut = edit_.GetLines();
}

#include "PinYin.h"

#include "PinYinData.h"
#include "uGbk.h"

#include <mutex>
#include <unordered_map>

namespace {

// GBK code of a traditional form -> GBK code of the simplified character at the same position.
// A form listed twice maps to its later position.
std::unordered_map<int, int>& TradList()
{
    static std::unordered_map<int, int> list;
    return list;
}

std::once_flag tradListOnce;

void FillTradList()
{
    const auto traditional = Utf8Chars(pinyin_data::TraditionalChars);
    const auto simplified = Utf8Chars(pinyin_data::SimplifiedChars);
    auto& list = TradList();
    list.reserve(traditional.size() * 2);
    for (std::size_t i = 0; i < traditional.size() && i < simplified.size(); ++i) {
        const int from = GbkCode(traditional[i]);
        const int to = GbkCode(simplified[i]);
        if (from >= 0 && to >= 0)
            list[from] = to;
    }
}

// Full-width Ａ to Ｚ and ａ to ｚ: GBK A3C1 to A3DA and A3E1 to A3FA.
char FullWidthLetter(int code)
{
    if (code >= 0xA3C1 && code <= 0xA3DA)
        return static_cast<char>('A' + (code - 0xA3C1));
    if (code >= 0xA3E1 && code <= 0xA3FA)
        return static_cast<char>('A' + (code - 0xA3E1));
    return 0;
}

char LetterOf(std::string_view ch)
{
    int code = GbkCode(ch);
    if (code < 0)
        return 0; // no GBK form
    if (code < 0x80) {
        if (code >= 'A' && code <= 'Z')
            return static_cast<char>(code);
        if (code >= 'a' && code <= 'z')
            return static_cast<char>(code - 'a' + 'A');
        return 0;
    }
    if (const char letter = FullWidthLetter(code))
        return letter;
    const auto& list = TradList();
    if (const auto it = list.find(code); it != list.end())
        code = it->second;
    const int hi = (code >> 8) - 0xB0;
    const int lo = (code & 0xFF) - 0xA0;
    if (hi < 0 || lo < 1 || lo > 94)
        return 0;
    const int k = hi * 94 + lo;
    if (k > pinyin_data::LetterCount)
        return 0;
    const char letter = pinyin_data::LetterTable[k - 1];
    return letter == '?' ? 0 : letter;
}

} // namespace

void BuildTraditionalMap()
{
    std::call_once(tradListOnce, FillTradList);
}

std::string GetPinyinInitials(std::string_view S)
{
    BuildTraditionalMap();
    std::string result;
    for (const std::string_view ch : Utf8Chars(S)) {
        if (const char letter = LetterOf(ch))
            result += letter;
    }
    return result;
}

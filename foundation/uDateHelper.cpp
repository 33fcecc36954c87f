// Date helpers of uHelper.h.
#include "uHelper.h"

#include <ctime>
#include <mutex>

namespace {

std::mutex todayMutex;
std::function<TDateHelper::TDate()> todaySource;

TDateHelper::TDate Today()
{
    std::function<TDateHelper::TDate()> source;
    {
        std::lock_guard lock(todayMutex);
        source = todaySource;
    }
    if (source)
        return source();
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday };
}

std::string TwoDigits(int v)
{
    return std::string { static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10) };
}

std::string Yyyymmdd(const TDateHelper::TDate& d)
{
    return std::to_string(d.Year) + TwoDigits(d.Month) + TwoDigits(d.Day);
}

bool AllAsciiDigits(std::string_view s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A date text is exactly 6 or 8 ASCII digits: no blanks, signs, hexadecimal or other number forms.
bool IsDateText(std::string_view s)
{
    return (s.size() == 6 || s.size() == 8) && AllAsciiDigits(s);
}

long long ToNumber(std::string_view digits)
{
    long long v = 0;
    for (const char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

bool IsLeapYear(long long y)
{
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

// Valid day of a valid month (the year is not checked).
bool IsValidYmd(std::string_view s8)
{
    const long long n = ToNumber(s8);
    const long long year = n / 10000, month = n % 10000 / 100, day = n % 100;
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12 || day < 1)
        return false;
    const int length = month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
    return day <= length;
}

// Year, year-month or full date of an age calculation: not empty, no leading "0", 4, 6 or 8 ASCII digits.
bool IsAgeText(std::string_view s)
{
    return (s.size() == 4 || s.size() == 6 || s.size() == 8) && s.front() != '0' && AllAsciiDigits(s);
}

std::string DropOneLeadingZero(std::string_view s)
{
    if (!s.empty() && s.front() == '0')
        s.remove_prefix(1);
    return std::string(s);
}

bool IsAscii(std::string_view s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

void TDateHelper::SetTodaySource(std::function<TDate()> Source)
{
    std::lock_guard lock(todayMutex);
    todaySource = std::move(Source);
}

int TDateHelper::CheckDate(std::string_view S, bool AllowYM)
{
    if (!IsDateText(S))
        return -1;
    if (S.size() == 6)
        return AllowYM ? CheckDate(std::string(S) + "01", true) : -1;
    if (!IsValidYmd(S))
        return -1;
    return GetToday() > S ? 0 : 1;
}

int TDateHelper::CheckBirthDate(std::string_view S, bool AllowYM)
{
    const std::string today = GetToday();
    if (S > std::string_view(today) || S < std::string_view("18000000"))
        return -1;
    return CheckDate(S, AllowYM);
}

std::string TDateHelper::GetToday()
{
    return Yyyymmdd(Today());
}

std::string TDateHelper::GetNowText(std::uint8_t Kind)
{
    const TDate d = Today();
    const std::string y = std::to_string(d.Year);
    switch (Kind) {
    case 0:
        return y + "." + TwoDigits(d.Month);
    case 1:
        return y + "." + std::to_string(d.Month) + "." + std::to_string(d.Day);
    case 2:
        return y + "年" + std::to_string(d.Month) + "月";
    case 3:
        return y + "年" + std::to_string(d.Month) + "月" + std::to_string(d.Day) + "日";
    case 4:
        return Yyyymmdd(d);
    default:
        return {};
    }
}

std::string TDateHelper::FormatDate(std::string_view S, std::uint8_t Kind)
{
    // Date texts are ASCII; any other text is no date and stays as it is (its bytes are not cut apart).
    if (S.size() < 6 || !IsAscii(S))
        return std::string(S);
    if (S.size() == 6 && Kind == 1)
        Kind = 0;
    else if (S.size() == 6 && Kind == 3)
        Kind = 2;
    const std::string_view y = S.substr(0, 4);
    const std::string_view m = S.substr(4, 2);
    const std::string_view d = S.size() > 6 ? S.substr(6, 2) : std::string_view {};
    switch (Kind) {
    case 0:
        return std::string(y) + "." + std::string(m);
    case 1:
        return std::string(y) + "." + std::string(m) + "." + std::string(d);
    case 2:
        return std::string(y) + "年" + DropOneLeadingZero(m) + "月";
    case 3:
        return std::string(y) + "年" + DropOneLeadingZero(m) + "月" + DropOneLeadingZero(d) + "日";
    case 5:
        // The form calendar-date conversions read (year, month, day); a year-month text gives year and month.
        return std::string(y) + "-" + std::string(m) + (d.empty() ? "" : "-" + std::string(d));
    default:
        return std::string(S);
    }
}

int TDateHelper::GetAge(std::string_view Birth)
{
    return GetAgeAt(Birth, "");
}

int TDateHelper::GetAgeAt(std::string_view Birth, std::string_view Ref)
{
    Birth = TrimBlanks(Birth);
    Ref = TrimBlanks(Ref);
    if (!IsAgeText(Birth) || (!Ref.empty() && !IsAgeText(Ref)))
        return 0;

    long long refYear = 0, refYm = 0, refYmd = 0;
    std::size_t precision = 8;
    if (Ref.empty()) {
        const TDate d = Today();
        refYear = d.Year;
        refYm = d.Year * 100LL + d.Month;
        refYmd = refYm * 100 + d.Day;
    } else {
        const long long v = ToNumber(Ref);
        precision = Ref.size();
        if (precision == 4) {
            refYear = v;
        } else if (precision == 6) {
            refYear = v / 100;
            refYm = v;
        } else {
            refYear = v / 10000;
            refYm = v / 100;
            refYmd = v;
        }
    }
    const long long b4 = ToNumber(Birth.substr(0, 4));
    if (precision == 4 || Birth.size() == 4)
        return static_cast<int>(refYear - b4);
    const long long b6 = ToNumber(Birth.substr(0, 6));
    if (precision == 6 || Birth.size() == 6)
        return static_cast<int>((refYm - b6) / 100);
    return static_cast<int>((refYmd - ToNumber(Birth)) / 10000);
}

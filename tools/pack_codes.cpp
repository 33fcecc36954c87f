// pack_codes <out encode.db> <source.txt>...
//
// Packs the code tables' source text (data/codes/*.txt, UTF-8) into Db/encode.db: the tables of all sources,
// in the order given, as one GBK text in the compressed framing. The source format is described at the top
// of data/codes/00-basic.txt. Every mistake in a source is reported with file and line and nothing is
// written; an existing output is replaced only by a complete new one.

#include "uCustomLZMA.h"
#include "uEDMemIni.h"
#include "uGbk.h"
#include "uHelper.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Table {
    std::string name;
    std::string where; // file:line of its header
    std::vector<std::string> lines;
    std::set<std::string> codes; // upper-cased, as lookups ignore letter case
    std::vector<std::pair<std::string, std::string>> parents; // (parent code, file:line) to check at the end
};

bool FitsGbk(std::string_view utf8)
{
    return GbkToUtf8(Utf8ToGbk(utf8)) == utf8;
}

class Packer {
public:
    bool Read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            Error(file, 0, "cannot be read");
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        if (!IsValidUtf8(text)) {
            Error(file, 0, "is not UTF-8 text");
            return false;
        }

        Table* current = nullptr;
        std::size_t pos = 0;
        int lineNo = 0;
        while (pos < text.size()) {
            std::size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string::npos)
                end = text.size();
            const std::string_view line = TrimBlanks(std::string_view(text).substr(pos, end - pos));
            pos = end;
            if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
                pos += 2;
            else if (pos < text.size())
                pos += 1;
            ++lineNo;

            if (line.empty() || line.front() == ';')
                continue;
            if (!FitsGbk(line)) {
                Error(file, lineNo, "holds a character that GBK cannot hold");
                continue;
            }
            if (line.front() == '[') {
                current = Header(file, lineNo, line);
                continue;
            }
            if (!current) {
                Error(file, lineNo, "code line before the first [table] header");
                continue;
            }
            CodeLine(file, lineNo, line, *current);
        }
        return true;
    }

    // Checks what needs all lines of a table, then answers the GBK text of every table.
    bool Finish(std::string& gbk)
    {
        for (auto& t : tables_)
            for (const auto& [parent, where] : t.parents)
                if (!t.codes.count(UpperName(parent)))
                    errors_.push_back(where + ": parent code \"" + parent + "\" is not a code of table " + t.name);
        if (!errors_.empty())
            return false;
        std::string text;
        for (const auto& t : tables_) {
            text += "[" + t.name + "]\r\n";
            for (const auto& l : t.lines)
                text += l + "\r\n";
        }
        gbk = Utf8ToGbk(text);
        return true;
    }

    const std::vector<std::string>& Errors() const { return errors_; }

private:
    Table* Header(const std::string& file, int lineNo, std::string_view line)
    {
        if (line.size() < 2 || line.back() != ']') {
            Error(file, lineNo, "a table header is [name]");
            return nullptr;
        }
        const std::string name(TrimBlanks(line.substr(1, line.size() - 2)));
        if (name.empty() || name.find_first_of("[]=") != std::string::npos) {
            Error(file, lineNo, "a table name is not empty and holds no \"[\", \"]\" or \"=\"");
            return nullptr;
        }
        const std::string key = UpperName(name);
        if (const auto it = byName_.find(key); it != byName_.end()) {
            Error(file, lineNo, "table " + name + " is already defined at " + tables_[it->second].where);
            return nullptr;
        }
        byName_[key] = tables_.size();
        tables_.push_back({ name, file + ":" + std::to_string(lineNo), {}, {}, {} });
        return &tables_.back();
    }

    void CodeLine(const std::string& file, int lineNo, std::string_view line, Table& table)
    {
        const std::size_t eq = line.find('=');
        const std::size_t grave = line.find('`', eq == std::string_view::npos ? 0 : eq);
        if (eq == std::string_view::npos || grave == std::string_view::npos
            || line.find('|', grave) == std::string_view::npos) {
            Error(file, lineNo, "a code line is Code=SupCode`Caption|CanChoose");
            return;
        }
        const std::string code(TrimBlanks(line.substr(0, eq)));
        const std::string value(TrimBlanks(line.substr(eq + 1)));
        const TCodeLine parts = SplitCodeLine(code + "=" + value);
        if (code.empty()) {
            Error(file, lineNo, "the code is empty");
            return;
        }
        if (parts.Caption.empty())
            Error(file, lineNo, "the caption is empty");
        if (parts.CanChoose != "0" && parts.CanChoose != "1")
            Error(file, lineNo, "CanChoose is 1 (may be chosen) or 0 (only groups other codes)");
        if (!table.codes.insert(UpperName(code)).second)
            Error(file, lineNo, "code " + code + " appears twice in table " + table.name);
        if (!parts.SupCode.empty()) {
            if (UpperName(parts.SupCode) == UpperName(code))
                Error(file, lineNo, "code " + code + " is its own parent");
            table.parents.emplace_back(parts.SupCode, file + ":" + std::to_string(lineNo));
        }
        table.lines.push_back(code + "=" + value);
    }

    void Error(const std::string& file, int lineNo, const std::string& message)
    {
        errors_.push_back(lineNo > 0 ? file + ":" + std::to_string(lineNo) + ": " + message : file + ": " + message);
    }

    std::vector<Table> tables_;
    std::map<std::string, std::size_t> byName_;
    std::vector<std::string> errors_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: pack_codes <out encode.db> <source.txt>...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];

    Packer packer;
    for (int i = 2; i < argc; ++i)
        packer.Read(argv[i]);
    std::string gbk;
    if (!packer.Finish(gbk)) {
        for (const auto& e : packer.Errors())
            std::cerr << "pack_codes: " << e << "\n";
        std::cerr << "pack_codes: " << out.string() << " not written\n";
        return 1;
    }

    std::string framed;
    if (!TLZMACompressWriter(2).CompressStream(gbk, framed)) {
        std::cerr << "pack_codes: compression failed\n";
        return 1;
    }
    const std::filesystem::path temp = out.string() + ".part";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f.write(framed.data(), static_cast<std::streamsize>(framed.size()));
        if (!f.flush()) {
            std::cerr << "pack_codes: cannot write " << temp.string() << "\n";
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::cerr << "pack_codes: cannot write " << out.string() << ": " << ec.message() << "\n";
        std::filesystem::remove(temp, ec);
        return 1;
    }
    return 0;
}

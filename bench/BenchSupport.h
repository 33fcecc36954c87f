#pragma once

// What the benchmarks share: the shipped record model, a program folder with an empty database made by the
// build's own tool, a photo-sized block of random bytes, and persons with every field filled.

#include "TestSupport.h"
#include "uGbk.h"
#include "uHelper.h"
#include "uPsnStru.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace benchsupport {

inline std::filesystem::path LumoFile()
{
    return testsupport::SourceDir() / "data" / "Db" / "lumo.xml";
}

// Puts the shipped record model into the folder and makes a fresh empty database from it with make_db.
inline void MakeEmptyDatabase(const testsupport::TempProgramFolder& Folder)
{
    const auto lumo = Folder.Path() / "Db" / "lumo.xml";
    std::filesystem::copy_file(LumoFile(), lumo, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(Folder.Path() / "Db" / "tavrel.db");
    const std::string cmd = "'" + (testsupport::ToolsDir() / "make_db").string() + "' '" + lumo.string() + "' '"
        + Folder.File("Db/tavrel.db") + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("make_db failed: " + cmd);
}

// Bytes of a 20 KB photo: random, so that compression cannot shrink them.
inline std::string RandomPhoto(unsigned Seed)
{
    std::mt19937 random(Seed);
    std::string photo(20 * 1024, '\0');
    for (char& c : photo)
        c = static_cast<char>(random());
    return photo;
}

// Appends person number N, key Person, to every person set of Psn: one row in a single-row set, three in the
// others, every field filled. Each record has a key of its own; dates, codes and the resume have their forms;
// the identity number is unique to N; posts are in one of the units "001.001.100" to "001.001.148"; a blob field
// gets Photo; every other text is the field's caption and N, cut to the field's length. Nothing is posted.
inline void AppendPerson(TPsnStru& Psn, const std::string& Person, int N, const std::string& Photo)
{
    for (int s = 0; s < Psn.StruCount(); ++s) {
        TCommonStru& set = *Psn.GetStru(s);
        const int rows = set.IsSimple() ? 1 : 3;
        for (int r = 0; r < rows; ++r) {
            set.Append();
            for (int i = 0; i < set.FieldCount(); ++i) {
                TFieldInfo& f = *set.GetField(i);
                const std::string name = UpperName(f.GetName());
                if (name == "A0000")
                    f.SetValue(Person);
                else if (name == UpperName(set.TableId()) + "00")
                    f.SetValue(TStringHelper::NewGuid());
                else if (name == "A0184")
                    f.SetValue("11010119800101" + std::to_string(1000 + N));
                else if (name == "A0201")
                    f.SetValue("001.001." + std::to_string(100 + N % 49));
                else if (name == "JL")
                    f.SetValue("1990.09--1994.07 某大学中文系学习\r\n1994.07--2001.03 某局科员\r\n2001.03-- 某局科长");
                else if (f.GetDataType() == atblb)
                    f.SetValue(Photo);
                else if (f.GetDataType() == atdat)
                    f.SetValue("19800101");
                else if (f.GetDataType() == atcod)
                    f.SetValue(std::to_string(r + 1));
                else
                    f.SetValue(std::string(
                        CutToGbkLength(f.GetCaption() + std::to_string(N), static_cast<std::size_t>(f.GetLen()))));
            }
        }
    }
}

} // namespace benchsupport

#pragma once

// What the benchmarks share: the shipped record model, a program folder with an empty database made by the
// build's own tool, and a photo-sized block of random bytes.

#include "TestSupport.h"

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

} // namespace benchsupport

#pragma once

#include <string>
#include <string_view>

// The program folder: every file the program reads or writes is named relative to the folder of the
// executable ("Db/tavrel.db"). Tests point it at a temporary folder to build their own installations.

// The folder of the running executable, or the folder set by SetAppDir; always ends without a slash.
const std::string& AppDir();

// Points the program folder elsewhere (tests); an empty text returns to the executable's folder.
void SetAppDir(std::string_view dir);

// AppDir() + "/" + relative name, e.g. AppFile("Db/encode.db").
std::string AppFile(std::string_view relative);

#pragma once

#include <string>

// The files that a package must never be written over: those the program ships (Db/lumo.xml, Db/encode.db,
// everything below Table/ and Img/, the executable) and those it holds open while it runs (the database with its
// journal files). A chosen file is compared with them as a file, not by its name: the same device and inode for a
// file that exists, the same resolved path for one that does not exist yet, so a link, a relative path or "..",
// or another spelling of the folder still names the same file.

// Registers / forgets a file that the program holds open (the database, by its owner).
void HoldOpenFile(const std::string& Path);
void ReleaseOpenFile(const std::string& Path);

// The shipped or held-open file that Path names; empty when Path names none of them.
std::string ProgramFileAt(const std::string& Path);

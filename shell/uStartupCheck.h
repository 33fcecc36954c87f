#pragma once

#include <string>

// The checks of the program's three files before the login. A file that would make the program fail later
// (every login refused, every picker empty, every save an SQLite error) stops the start-up here, with a message
// that names the file, says what is wrong with it and what to do.

// What the checks found.
struct TStartupCheck {
    // The program can go on.
    bool Ok = true;
    // Ok false: why the program ends. Ok true: the note that the database was upgraded, or empty.
    std::string Message;
    // The copy of the database made before an upgrade; empty when nothing was upgraded.
    std::string Backup;
};

// Checks, in this order: the record-model document (present and readable), the code-table file (present and
// decompressing to code tables), the database (a readable SQLite file of this program, writable, with every
// table of the record-model document). A database that is missing is left to the opening of the database.
// When a table lacks fields that the record-model document names, the file is first copied beside itself
// ("<name>.bak-<yyyymmdd>", never over an existing file), then the missing fields are added as TEXT columns in
// one transaction; nothing is dropped or retyped. Shows nothing.
TStartupCheck CheckStartupFiles(const std::string& Database, const std::string& Lumo, const std::string& Encode);

// Runs CheckStartupFiles and shows its message: a refusal as a warning, an upgrade as information. False when
// the program must end.
bool RunStartupChecks(const std::string& Database, const std::string& Lumo, const std::string& Encode);

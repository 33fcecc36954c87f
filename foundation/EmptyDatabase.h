#pragma once

#include <cstddef>
#include <filesystem>

// The clerk's empty database, made from the record model: one table per information set, one TEXT column per
// field, the indexes the person lists and post queries use, and the account table user_log with the account
// "admin". A database that exists already is never touched. The new file is written under a temporary name
// beside the target and moved into place only when it is complete, never over a file that appeared meanwhile.
struct TEmptyDatabase {
    bool Created = false; // false: a file of that name existed and was left unchanged
    std::size_t Tables = 0; // the information sets made (0 when nothing was created)
};

// Makes Db from the record model Lumo when Db does not exist, creating its folder. Throws std::runtime_error
// (an unreadable or malformed record model, a folder that cannot be written) and then leaves nothing behind.
TEmptyDatabase CreateEmptyDatabase(const std::filesystem::path& Lumo, const std::filesystem::path& Db);

#pragma once

#include <exception>
#include <string>
#include <string_view>

// What the clerk reads when a data package could not be taken in: Verb names the operation that failed
// ("接收" for a report or organisation package, "恢复" for a backup).
//   - a package that cannot be read as a document at all (cut short, bytes changed, its XML cut off):
//     "数据包已损坏或不完整，无法" + Verb;
//   - anything else (a check of the package that refuses it, a write that was rolled back): one line that says the
//     database was not changed, and below it the reason.
std::string PackageFailureText(const std::exception& Error, std::string_view Verb);

// True when Error says the package is damaged or incomplete.
bool IsDamagedPackage(const std::exception& Error);

#include "uProgramFiles.h"

#include "uAppPath.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& HeldFiles()
{
    static std::vector<std::string> files;
    return files;
}

// The files to compare with: the shipped ones that exist now, and every held-open file with the journal files
// SQLite keeps beside it.
std::vector<std::string> ProgramFiles()
{
    std::vector<std::string> out { AppFile("Db/lumo.xml"), AppFile("Db/encode.db") };
    for (const char* folder : { "Table", "Img" }) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(AppFile(folder), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                out.push_back(it->path().string());
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        out.push_back(exe.string());
    for (const std::string& held : HeldFiles())
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            out.push_back(held + suffix);
    return out;
}

std::string Resolved(const std::string& Path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(Path, ec), ec);
    return ec ? fs::absolute(Path).lexically_normal().string() : p.string();
}

} // namespace

void HoldOpenFile(const std::string& Path)
{
    if (!Path.empty())
        HeldFiles().push_back(Path);
}

void ReleaseOpenFile(const std::string& Path)
{
    std::vector<std::string>& files = HeldFiles();
    const auto it = std::find(files.begin(), files.end(), Path);
    if (it != files.end())
        files.erase(it);
}

std::string ProgramFileAt(const std::string& Path)
{
    if (Path.empty())
        return {};
    struct stat target { };
    const bool exists = ::stat(Path.c_str(), &target) == 0;
    const std::string resolved = Resolved(Path);
    for (const std::string& file : ProgramFiles()) {
        struct stat st { };
        if (::stat(file.c_str(), &st) == 0) {
            if (exists && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
                return file;
        } else if (!exists && Resolved(file) == resolved) {
            return file;
        }
    }
    return {};
}

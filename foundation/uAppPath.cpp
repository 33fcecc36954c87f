#include "uAppPath.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

std::string& OverrideDir()
{
    static std::string dir;
    return dir;
}

std::string ExecutableDir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

} // namespace

const std::string& AppDir()
{
    static const std::string exeDir = ExecutableDir();
    const std::string& over = OverrideDir();
    return over.empty() ? exeDir : over;
}

void SetAppDir(std::string_view dir)
{
    std::string d(dir);
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    OverrideDir() = d;
}

std::string AppFile(std::string_view relative)
{
    std::string path = AppDir();
    path += '/';
    path += relative;
    return path;
}

#include "TestSupport.h"

#include "uAppPath.h"
#include "uOpenCode.h"

#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

fs::path MakeUniqueDir(const char* prefix)
{
    static std::atomic<int> counter { 0 };
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path p = base / (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec))
            return p;
    }
    throw std::runtime_error("cannot create a temporary directory");
}

void CopyTree(const fs::path& from, const fs::path& to, bool withDatabase)
{
    if (!fs::exists(from))
        return;
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path rel = fs::relative(entry.path(), from);
        if (!withDatabase && rel == "tavrel.db")
            continue;
        if (entry.is_directory())
            fs::create_directories(to / rel);
        else
            fs::copy_file(entry.path(), to / rel, fs::copy_options::overwrite_existing);
    }
}

} // namespace

TempProgramFolder::TempProgramFolder(bool withDatabase)
    : path_(MakeUniqueDir("tavrel-prog-"))
{
    for (const char* sub : { "Db", "Table", "Img" })
        CopyTree(BinDir() / sub, path_ / sub, withDatabase);
    fs::create_directories(path_ / "Db");
    fs::create_directories(path_ / "Img");
    Activate();
}

TempProgramFolder::~TempProgramFolder()
{
    SetAppDir("");
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempProgramFolder::Activate() const
{
    SetAppDir(path_.string());
}

int RunTool(const std::string& Name, const std::vector<std::string>& Args)
{
    const std::string tool = (ToolsDir() / Name).string();
    if (!fs::exists(tool))
        return -1;
    std::vector<std::string> argv = { tool };
    argv.insert(argv.end(), Args.begin(), Args.end());
    std::vector<char*> ptrs;
    for (auto& a : argv)
        ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, ptrs.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir()
    : path_(MakeUniqueDir("tavrel-tmp-"))
{
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path SourceDir()
{
    return TAVREL_SOURCE_DIR;
}
fs::path BinDir()
{
    return TAVREL_BIN_DIR;
}
fs::path ToolsDir()
{
    return TAVREL_TOOLS_DIR;
}
fs::path FixturesDir()
{
    return TAVREL_FIXTURES_DIR;
}

fs::path ArtifactsDir()
{
    const char* env = std::getenv("TAVREL_ARTIFACTS_DIR");
    fs::path dir = env && *env ? fs::path(env) : fs::path(TAVREL_DEFAULT_ARTIFACTS_DIR);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ZipMember(const std::string& zip, const std::string& member)
{
    const std::string command = "unzip -p '" + zip + "' '" + member + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

void FillCodeTable(
    TOpenCodeStru& codes, const std::string& name, const std::vector<std::pair<std::string, std::string>>& items)
{
    codes.GetCodeTableEx(name, [&](const std::string&, pugi::xml_document& xml) {
        xml.reset();
        pugi::xml_node root = xml.append_child("xml");
        for (const auto& [code, caption] : items) {
            pugi::xml_node item = root.append_child("item");
            item.append_attribute("Code") = code.c_str();
            item.append_attribute("SupCode") = "";
            item.append_attribute("Caption") = caption.c_str();
            item.append_attribute("CanChoose") = "1";
        }
    });
}

} // namespace testsupport

#include "TestSupport.h"

#include "EmptyDatabase.h"
#include "uAppPath.h"
#include "uOpenCode.h"

#include <pugixml.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// What the build lays out in the program folder and the program only reads: every file the source tree ships
// under data/Db, data/Table and data/Img, and the packed code tables. Files the program writes there while it
// runs (its database, the open card's photo) are none of these.
std::vector<fs::path> ShippedFiles()
{
    std::vector<fs::path> files { fs::path("Db") / "encode.db" };
    const fs::path data = SourceDir() / "data";
    for (const char* sub : { "Db", "Table", "Img" }) {
        if (!fs::exists(data / sub))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(data / sub))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), data));
    }
    return files;
}

} // namespace

TempProgramFolder::TempProgramFolder(bool withDatabase)
    : path_(MakeUniqueDir("tavrel-prog-"))
{
    for (const char* sub : { "Db", "Table", "Img" })
        fs::create_directories(path_ / sub);
    for (const fs::path& rel : ShippedFiles()) {
        if (!fs::exists(BinDir() / rel))
            continue;
        fs::create_directories((path_ / rel).parent_path());
        fs::copy_file(BinDir() / rel, path_ / rel, fs::copy_options::overwrite_existing);
    }
    if (withDatabase)
        MakeDatabase(path_ / "Db" / "lumo.xml", path_ / "Db" / "tavrel.db");
    Activate();
}

TempProgramFolder::~TempProgramFolder()
{
    SetAppDir("");
    SetDataDir("");
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempProgramFolder::Activate() const
{
    SetAppDir(path_.string());
    SetDataDir((path_ / "Db").string());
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

void MakeDatabase(const fs::path& lumo, const fs::path& db)
{
    const fs::path tool = ToolsDir() / "make_db";
    if (!fs::exists(tool))
        throw std::runtime_error("build the make_db tool first: " + tool.string());
    if (fs::exists(db))
        throw std::runtime_error("a database is in the way: " + db.string());
    const std::string toolText = tool.string(), lumoText = lumo.string(), dbText = db.string();
    char* const argv[] = { const_cast<char*>(toolText.c_str()), const_cast<char*>(lumoText.c_str()),
        const_cast<char*>(dbText.c_str()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + toolText + ": " + std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(db))
        throw std::runtime_error("make_db could not make " + dbText + " from " + lumoText);
}

ScopedEnv::ScopedEnv(const char* name, const char* value)
    : name_(name)
{
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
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

#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class TOpenCodeStru;

namespace testsupport {

// A temporary program folder: Db/, Table/ and Img/ copied from the built program folder, and AppDir()
// pointed at it for the lifetime of the object. Removed again on destruction.
class TempProgramFolder {
public:
    // withDatabase: also copy Db/tavrel.db (the empty database made by the build).
    explicit TempProgramFolder(bool withDatabase = true);
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& relative) const { return (path_ / relative).string(); }

    // Makes this folder the program folder again (when a test switches between two installations).
    void Activate() const;

private:
    std::filesystem::path path_;
};

// A fresh empty temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::filesystem::path SourceDir();
std::filesystem::path BinDir(); // the built program folder (build/bin)
std::filesystem::path ToolsDir(); // the built tools (build/tools)
std::filesystem::path FixturesDir(); // tests/fixtures
std::filesystem::path ArtifactsDir(); // build/artifacts, created on demand

// Runs the built tool Name (build/tools) with Args and answers its exit code; -1 when it cannot run.
int RunTool(const std::string& Name, const std::vector<std::string>& Args);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// One member of a zip file (a workbook) as bytes; empty when the file or the member is missing.
std::string ZipMember(const std::string& zip, const std::string& member);

// Gives the code table Name of Codes the items (code, caption): top-level, every one selectable.
void FillCodeTable(
    TOpenCodeStru& codes, const std::string& name, const std::vector<std::pair<std::string, std::string>>& items);

} // namespace testsupport

#pragma once
// Shared helpers for the test programs.

#include <filesystem>
#include <string>

namespace vxtest {

// A temporary folder removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder's path as text, with a trailing "/" when `asFolder` is true.
    std::string str(bool asFolder = false) const;
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `text` to `file`, creating or replacing it.
void writeFile(const std::filesystem::path& file, const std::string& text);
std::string readFile(const std::filesystem::path& file);

} // namespace vxtest

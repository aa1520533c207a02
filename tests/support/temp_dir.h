#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace smpsforge::testing {

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the directory.
    std::set<std::string> files() const { return namesIn(path_); }
    // The names of the files in any directory.
    static std::set<std::string> namesIn(const std::filesystem::path& directory);

private:
    std::filesystem::path path_;
};

// A fresh temporary directory that is the current directory while it lives.
class InTempDir : public TempDir {
public:
    InTempDir();
    ~InTempDir();

private:
    std::filesystem::path previous_;
};

}  // namespace smpsforge::testing

// A scratch folder of its own for a test, made fresh under the system's temporary folder and
// removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

class TScratchDir {
public:
    TScratchDir()
    {
        std::string pattern
            = (std::filesystem::temp_directory_path() / "aflitters-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("cannot make a scratch folder", pattern,
                std::error_code(errno, std::generic_category()));
        Path = pattern;
    }
    ~TScratchDir() { std::filesystem::remove_all(Path); }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    // The path of name in the folder.
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    // Writes text to name in the folder; returns its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(*this / name, std::ios::binary) << text;
        return *this / name;
    }
    // The names in the folder.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path))
            names.insert(e.path().filename().string());
        return names;
    }

    std::filesystem::path Path;
};

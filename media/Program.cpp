/*
 * Looks a program name up in a list of folders by asking the file system about each candidate in
 * turn. The overload without a path only takes the list from the environment; both then rest on
 * the same test of a candidate.
 */
#include "Program.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Media {

namespace {

    bool Runnable(const std::string& file)
    {
        struct stat info { };
        // The S_ISREG test is needed because X_OK also succeeds for a folder, where it means the
        // right to enter.
        return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            && ::access(file.c_str(), X_OK) == 0;
    }

} // namespace

std::optional<std::string> FindProgram(std::string_view name, std::string_view path)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string file(name);
        return Runnable(file) ? std::optional<std::string>(file) : std::nullopt;
    }
    // For "/bin::/usr/bin" the folders tried are "/bin", "." and "/usr/bin".
    for (std::size_t start = 0;;) {
        const std::size_t colon = path.find(':', start);
        const std::string_view dir = path.substr(
            start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        std::string file = dir.empty() ? std::string(".") : std::string(dir);
        file += '/';
        file += name;
        if (Runnable(file))
            return file;
        if (colon == std::string_view::npos)
            return std::nullopt;
        start = colon + 1;
    }
}

std::optional<std::string> FindProgram(std::string_view name)
{
    const char* path = std::getenv("PATH");
    return FindProgram(name, path ? path : "/usr/bin:/bin");
}

} // namespace Media

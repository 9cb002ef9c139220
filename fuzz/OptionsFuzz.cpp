// libFuzzer target for the runner's option handling. The input is an argument list, one
// argument per line (a NUL also ends one). Every list must end in options or in a usage
// error whose message is one line; any other exception, a crash, a hang or a sanitizer
// report is a finding.
#include "Options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\0')
            words.emplace_back();
        else
            words.back() += c;
    }
    // A final separator ends the last argument rather than starting an empty one.
    if (words.back().empty())
        words.pop_back();

    std::vector<const char*> argv { "aflitters-sim" };
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    try {
        (void)Sim::ParseOptions(argc, argv.data());
    } catch (const Sim::TUsageError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) {
            std::fprintf(stderr, "usage error is not one line: \"%s\"\n", message.c_str());
            std::abort();
        }
    }
    return 0;
}

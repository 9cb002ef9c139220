// libFuzzer target for the runner's option handling. The input is an argument list, one
// argument per line (a NUL also ends one). Every list must end in options or in a usage
// error whose message is one line (and whose suggestion, if any, names a known option); any
// other exception, a crash, a hang or a sanitizer report is a finding.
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
        // A suggested option, which ends the message, must be one the parser knows. (The
        // echoed input before it may hold the same words.)
        const std::string mean = " (did you mean ";
        const auto at = message.rfind(mean);
        if (message.rfind("unknown option ", 0) == 0 && at != std::string::npos
            && message.size() >= 2 && message.compare(message.size() - 2, 2, "?)") == 0) {
            const std::string suggested
                = message.substr(at + mean.size(), message.size() - 2 - at - mean.size());
            const char* again[] = { "aflitters-sim", suggested.c_str() };
            try {
                (void)Sim::ParseOptions(2, again);
            } catch (const Sim::TUsageError& second) {
                if (std::string(second.what()).rfind("unknown option", 0) == 0) {
                    std::fprintf(stderr, "suggested an unknown option: \"%s\"\n", message.c_str());
                    std::abort();
                }
            }
        }
    }
    return 0;
}

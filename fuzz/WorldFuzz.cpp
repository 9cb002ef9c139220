// libFuzzer target for the saved-world loader. Every input must either load or be refused
// with a one-line message; a world that loads must save to a text that loads back to the
// same text. Any other exception, a crash, a hang or a sanitizer report is a finding.
#include "WorldJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Store::TSavedWorld saved;
    try {
        saved = Store::ParseWorld(text);
    } catch (const Store::TWorldTextError& e) {
        const std::string message = e.what();
        if (message.empty() || message.find('\n') != std::string::npos) {
            std::fprintf(stderr, "refusal is not one line: \"%s\"\n", message.c_str());
            std::abort();
        }
        return 0;
    }
    const std::string once = Store::WorldText(saved.World, saved.Step);
    const Store::TSavedWorld again = Store::ParseWorld(once);
    if (Store::WorldText(again.World, again.Step) != once) {
        std::fprintf(stderr, "a loaded world does not save and load back the same\n");
        std::abort();
    }
    return 0;
}

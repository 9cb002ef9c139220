// libFuzzer target for the saved-world loader. Every input must either load or be refused
// with a one-line message, and alike whether its bytes come in one piece or in small pieces of
// changing sizes; a world that loads must save to a text that loads back to the same text.
// Input that begins as gzip does is also read inflated. Any other exception, a crash, a hang or
// a sanitizer report is a finding.
#include "ByteSource.h"
#include "WorldReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The text in pieces of 1 to 13 bytes, sized from the text itself.
class TPieces final : public Store::TByteSource {
public:
    explicit TPieces(std::string_view text) : Text(text) { }
    std::string_view Next() override
    {
        const std::size_t n = std::min<std::size_t>(Text.size(), 1 + (Text.size() + Count++) % 13);
        const std::string_view piece = Text.substr(0, n);
        Text.remove_prefix(n);
        return piece;
    }

private:
    std::string_view Text;
    std::size_t Count = 0;
};

// The world the source holds, or the one-line refusal as its message.
std::string Outcome(Store::TByteSource& source, Store::TSavedWorld* saved)
{
    try {
        Store::TSavedWorld world = Store::ReadWorld(source);
        std::string text = Store::WorldText(world.World, world.Step);
        if (saved)
            *saved = std::move(world);
        return text;
    } catch (const Store::TWorldTextError& e) {
        return std::string("refused: ") + e.what();
    } catch (const Store::TSourceError& e) {
        return std::string("refused: ") + e.what();
    }
}

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Store::TSavedWorld saved;
    bool loaded = false;
    std::string whole;
    {
        Store::TMemorySource source(text);
        whole = Outcome(source, &saved);
        loaded = whole.rfind("refused: ", 0) != 0;
    }
    Check(whole.find('\n') == std::string::npos || loaded, "a refusal is not one line");
    Check(whole != "refused: ", "a refusal says nothing");
    {
        TPieces pieces(text);
        Check(Outcome(pieces, nullptr) == whole, "the text read in pieces is read otherwise");
    }
    if (Store::LooksGzipped(text)) {
        Store::TMemorySource source(text);
        Store::TGzipSource inflated(source);
        const std::string outcome = Outcome(inflated, nullptr);
        Check(outcome.find('\n') == std::string::npos || outcome.rfind("refused: ", 0) != 0,
            "a refusal of inflated text is not one line");
    }
    if (loaded) {
        const Store::TSavedWorld again = Store::ParseWorld(whole);
        Check(Store::WorldText(again.World, again.Step) == whole,
            "a loaded world does not save and load back the same");
    }
    return 0;
}

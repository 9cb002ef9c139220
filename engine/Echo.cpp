#include "Echo.h"

namespace Engine {

std::string Echoed(std::string_view text)
{
    if (text.size() <= EchoLength)
        return std::string(text);
    std::size_t end = EchoLength - 3;
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end)) + "...";
}

} // namespace Engine

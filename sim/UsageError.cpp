#include "UsageError.h"

namespace Sim {

namespace {

    // The length of the well-formed UTF-8 sequence at text[i], or 0 when none starts there.
    std::size_t Utf8Length(const std::string& text, std::size_t i)
    {
        const auto at = [&](std::size_t k) {
            return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
        };
        const unsigned lead = at(i);
        std::size_t n = 0;
        unsigned low = 0x80, high = 0xbf; // the range of the second byte
        if (lead >= 0xc2 && lead <= 0xdf)
            n = 2;
        else if (lead >= 0xe0 && lead <= 0xef) {
            n = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80; // no overlong form
            high = lead == 0xed ? 0x9f : 0xbf; // no surrogate
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            n = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
        } else
            return 0;
        if (at(i + 1) < low || at(i + 1) > high)
            return 0;
        for (std::size_t k = 2; k < n; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xbf)
                return 0;
        return n;
    }

} // namespace

std::string Printable(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char u) { out += { '\\', 'x', hex[u >> 4], hex[u & 15] }; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const std::size_t n = u >= 0x80 ? Utf8Length(text, i) : 1;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f && n == 0))
            escape(u); // C0 and DEL, and a C1 control as a byte of its own
        else if (n == 2 && u == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            escape(u); // a C1 control written in UTF-8, U+0080 to U+009F
            escape(static_cast<unsigned char>(text[++i]));
        } else if (n > 1) {
            out.append(text, i, n);
            i += n - 1;
        } else
            out += c;
    }
    return out;
}

TUsageError::TUsageError(const std::string& message) : std::runtime_error(Printable(message)) { }

} // namespace Sim

/*
 * Reads JSON from a byte source as a strict pull parser, without building a tree: the caller asks
 * for the next piece of structure and takes it. Start comes first, then Peek tells the kind of
 * each value, which must be read or passed over with Skip before the next member or element is
 * asked for, and Finish refuses trailing text. Byte fetches a new piece when one runs out, so a
 * token may straddle pieces. First holds one flag for each open object or array, and the line and
 * offset counters serve the error messages.
 */
#include "JsonStream.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <set>

namespace Store {

namespace {

    bool IsDigit(int c)
    {
        return c >= '0' && c <= '9';
    }

    // The bytes a string holds as they are: printable ASCII but the quote and the backslash.
    constexpr auto PlainInString = [] {
        // String relies on this table: it loops back on any byte from 0x20 to 0x7f other than the
        // quote and the backslash, so a false entry there would make it loop forever.
        std::array<bool, 256> plain {};
        for (int c = 0x20; c < 0x80; ++c)
            plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return plain;
    }();

    int HexValue(int c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The lead byte tells the length and each later byte carries six bits: 0x20ac becomes e2 82
    // ac. The caller has already turned surrogate pairs into one code.
    void AppendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    // A real's text read as the C locale reads it, whatever locale the program runs in; only
    // for the rare number that from_chars finds out of range.
    double CLocaleReal(const std::string& text)
    {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
        return ::strtod_l(text.c_str(), nullptr, c);
    }

} // namespace

std::string QuotedName(std::string_view name)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            out += { '\\', 'x', hex[u >> 4], hex[u & 15] };
        else
            out += c;
    }
    return out + '"';
}

TJsonStream::TJsonStream(TByteSource& source, std::size_t maxDepth)
    : Source(source), MaxDepth(maxDepth)
{
}

bool TJsonStream::Refill()
{
    if (AtEnd)
        return false;
    // The finished piece is added before its pointers are replaced, so that Offset stays right
    // across pieces.
    PieceOffset += static_cast<std::uint64_t>(End - Piece);
    const std::string_view next = Source.Next();
    if (next.empty()) {
        AtEnd = true;
        Piece = Pos = End;
        return false;
    }
    Piece = Pos = next.data();
    End = next.data() + next.size();
    return true;
}

// Looks at the next byte without taking it, -1 at the end. The unsigned cast keeps a byte such as
// 0xff from looking like that -1.
inline int TJsonStream::Byte()
{
    if (Pos == End && !Refill())
        return -1;
    return static_cast<unsigned char>(*Pos);
}

inline int TJsonStream::Take()
{
    const int c = Byte();
    if (c >= 0)
        ++Pos;
    return c;
}

std::uint64_t TJsonStream::Offset() const
{
    return PieceOffset + static_cast<std::uint64_t>(Pos - Piece);
}

// Columns count bytes from 1: with a line that starts at offset 40, a fault at offset 44 is in
// column 5.
void TJsonStream::Fault(std::uint64_t offset) const
{
    throw TWorldTextError("it is not JSON (a syntax error at line " + std::to_string(Line)
        + ", column " + std::to_string(offset - LineStart + 1) + ")");
}

void TJsonStream::FaultHere()
{
    // A document begun that ran out is cut short, not wrongly written.
    if (Byte() < 0 && Structured)
        throw TWorldTextError("it is truncated (the JSON text ends early)");
    Fault(Offset());
}

void TJsonStream::SkipSpace()
{
    for (;;) {
        while (Pos != End) {
            const char c = *Pos;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++Pos;
            } else if (c == '\n') {
                // The line break is taken first, so LineStart is the offset of the byte after it.
                // No token may hold a raw line break, which keeps Line right.
                ++Pos;
                ++Line;
                LineStart = Offset();
            } else {
                return;
            }
        }
        if (!Refill())
            return;
    }
}

void TJsonStream::Expect(char c)
{
    SkipSpace();
    if (Byte() != static_cast<unsigned char>(c))
        FaultHere();
    Advance();
}

TJsonStream::TKind TJsonStream::Start()
{
    SkipSpace();
    if (Byte() < 0)
        throw TWorldTextError(Offset() == 0 ? "it is empty" : "it holds only white space");
    const TKind kind = Peek();
    Structured = kind == TKind::Object || kind == TKind::Array;
    return kind;
}

// Goes by the first byte only and takes nothing but white space; a wrong word such as "nul" is
// found later, by Literal.
TJsonStream::TKind TJsonStream::Peek()
{
    SkipSpace();
    const int c = Byte();
    if (c == '{')
        return TKind::Object;
    if (c == '[')
        return TKind::Array;
    if (c == '"')
        return TKind::String;
    if (c == '-' || IsDigit(c))
        return TKind::Number;
    if (c == 't' || c == 'f' || c == 'n')
        return TKind::Literal;
    FaultHere();
}

void TJsonStream::Begin(char open)
{
    // This limit also bounds how deep Skip can recurse.
    if (First.size() >= MaxDepth)
        throw TWorldTextError("it nests deeper than a saved world does");
    Expect(open);
    First.push_back(true);
}

void TJsonStream::BeginObject()
{
    Begin('{');
}

void TJsonStream::BeginArray()
{
    Begin('[');
}

// Steps to the next item of the innermost container, or past its closing bracket, and returns
// false then. In "[1,]" the comma is taken and true returned; the bracket then fails as the start
// of a value.
bool TJsonStream::NextItem(char close)
{
    SkipSpace();
    const int c = Byte();
    if (c == static_cast<unsigned char>(close)) {
        Advance();
        First.pop_back();
        return false;
    }
    // The flag is true until the first item, which has no comma before it.
    if (!First.back()) {
        if (c != ',')
            FaultHere();
        Advance();
    }
    First.back() = false;
    return true;
}

bool TJsonStream::NextMember(std::string& name)
{
    if (!NextItem('}'))
        return false;
    SkipSpace();
    if (Byte() != '"')
        FaultHere();
    String(name);
    Expect(':');
    return true;
}

bool TJsonStream::NextElement()
{
    return NextItem(']');
}

// Checks the JSON grammar byte by byte, keeping the text, and picks the type from how the number
// is written: 7 is Unsigned, -7 Signed, 7.0 and 7e0 Real. A whole number too large for its 64-bit
// type becomes a Real as well.
TJsonStream::TNumber TJsonStream::Number()
{
    SkipSpace();
    const std::uint64_t start = Offset();
    NumberText.clear();
    TNumber number;
    bool negative = false, whole = true, fits = true;
    std::uint64_t magnitude = 0;
    if (Byte() == '-') {
        negative = true;
        NumberText += '-';
        Advance();
    }
    // Runs of digits are taken a piece at a time; `count` adds them up as a whole number.
    const auto digits = [&](bool count) {
        if (!IsDigit(Byte()))
            FaultHere();
        do {
            const char* run = Pos;
            const char* end = run;
            while (end != End && IsDigit(*end))
                ++end;
            Pos = end;
            NumberText.append(run, end);
            // Each digit does m = m * 10 + digit; after one overflow fits stays false and the
            // magnitude is no longer used.
            if (count) {
                std::uint64_t m = magnitude;
                bool ok = fits;
                for (const char* d = run; d != end; ++d)
                    ok = ok && !__builtin_mul_overflow(m, 10u, &m)
                        && !__builtin_add_overflow(m, static_cast<unsigned>(*d - '0'), &m);
                magnitude = m;
                fits = ok;
            }
        } while (IsDigit(Byte()));
    };
    // JSON allows no digit after a leading zero: "012" ends as the number 0, and the 1 then fails
    // in whatever is read next.
    if (Byte() == '0') {
        NumberText += '0';
        Advance();
    } else {
        digits(true);
    }
    if (Byte() == '.') {
        whole = false;
        NumberText += '.';
        Advance();
        digits(false);
    }
    if (Byte() == 'e' || Byte() == 'E') {
        whole = false;
        NumberText += 'e';
        Advance();
        if (Byte() == '+' || Byte() == '-')
            NumberText += static_cast<char>(Take());
        digits(false);
    }
    if (whole && fits) {
        if (!negative) {
            number.Type = TNumber::TType::Unsigned;
            number.Unsigned = magnitude;
            return number;
        }
        // A negative number may reach a magnitude of 2^63, one more than the largest positive
        // signed value; that cannot be cast and negated, so INT64_MIN is given directly.
        if (magnitude <= std::uint64_t { 1 } << 63) {
            number.Type = TNumber::TType::Signed;
            number.Signed = magnitude == std::uint64_t { 1 } << 63
                ? INT64_MIN
                : -static_cast<std::int64_t>(magnitude);
            return number;
        }
    }
    number.Type = TNumber::TType::Real;
    const char* text = NumberText.data();
    const auto [ptr, ec] = std::from_chars(text, text + NumberText.size(), number.Real);
    // strtod settles both cases: 1e-400 comes back as 0 and is kept, 1e400 as infinity and is
    // refused below.
    if (ec != std::errc {} || ptr != text + NumberText.size())
        number.Real = CLocaleReal(NumberText); // beyond or below the range of a double
    if (std::isinf(number.Real)) {
        // Numbers hold no line break: the number starts on the line being read.
        throw TWorldTextError("it holds a number beyond the range of a double (at line "
            + std::to_string(Line) + ", column " + std::to_string(start - LineStart + 1) + ")");
    }
    return number;
}

// Stores at most keep bytes in all but counts every one, so a caller can tell that a string was
// cut: "abcdef" with keep 4 stores "abcd" and counts 6. The cut may fall inside a UTF-8 sequence.
void TJsonStream::Append(
    std::string& out, std::size_t& length, std::size_t keep, const char* data, std::size_t n)
{
    if (length < keep)
        out.append(data, std::min(n, keep - length));
    length += n;
}

// Returns the whole decoded length in bytes, however little of it out keeps. Plain runs are copied
// straight from the piece; escapes and UTF-8 sequences are checked and gathered in code first.
std::size_t TJsonStream::String(std::string& out, std::size_t keep)
{
    out.clear();
    Expect('"');
    std::size_t length = 0;
    std::string code; // one character written out, from an escape or several bytes
    for (;;) {
        // Plain characters, as many as the piece holds, in one go.
        const char* run = Pos;
        const char* end = run;
        while (end != End && PlainInString[static_cast<unsigned char>(*end)])
            ++end;
        Pos = end;
        // The run is copied before Byte is called, which may replace the piece it points into.
        Append(out, length, keep, run, static_cast<std::size_t>(end - run));
        const int c = Byte();
        if (c < 0 || c < 0x20)
            FaultHere();
        if (c < 0x80 && c != '"' && c != '\\')
            continue; // the run ended with its piece
        Advance();
        if (c == '"')
            return length;
        code.clear();
        if (c == '\\') {
            const int e = Take();
            switch (e) {
            case '"':
            case '\\':
            case '/':
                code += static_cast<char>(e);
                break;
            case 'b':
                code += '\b';
                break;
            case 'f':
                code += '\f';
                break;
            case 'n':
                code += '\n';
                break;
            case 'r':
                code += '\r';
                break;
            case 't':
                code += '\t';
                break;
            case 'u': {
                const auto hex4 = [&] {
                    std::uint32_t v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = HexValue(Byte());
                        if (h < 0)
                            FaultHere();
                        Advance();
                        v = v * 16 + static_cast<std::uint32_t>(h);
                    }
                    return v;
                };
                std::uint32_t v = hex4();
                if (v >= 0xdc00 && v <= 0xdfff) {
                    // Stepping back puts the error on the last digit taken, and keeps an input
                    // that ends here from being called truncated. That byte is still in the
                    // current piece, as only a later look ahead fetches a new one.
                    --Pos; // a low surrogate with no high one before it
                    FaultHere();
                }
                if (v >= 0xd800 && v <= 0xdbff) {
                    if (Byte() != '\\')
                        FaultHere();
                    Advance();
                    if (Byte() != 'u')
                        FaultHere();
                    Advance();
                    const std::uint32_t low = hex4();
                    if (low < 0xdc00 || low > 0xdfff) {
                        --Pos;
                        FaultHere();
                    }
                    // Each half carries ten bits: d83d and de00 give 0x10000 + 0xf400 + 0x200 =
                    // 0x1f600.
                    v = 0x10000 + ((v - 0xd800) << 10) + (low - 0xdc00);
                }
                AppendUtf8(code, v);
                break;
            }
            default:
                // At the end of input nothing was taken, so there is nothing to step back over.
                if (e >= 0)
                    --Pos;
                FaultHere();
            }
        } else {
            // A UTF-8 sequence: well formed, no overlong form, no surrogate, nothing above
            // U+10FFFF.
            std::size_t n = 0;
            int low = 0x80, high = 0xbf; // the range of the second byte
            if (c >= 0xc2 && c <= 0xdf) {
                n = 2;
            } else if (c >= 0xe0 && c <= 0xef) {
                n = 3;
                // After e0 a second byte under 0xa0 would write a code below 0x800, which two
                // bytes can hold; after ed one above 0x9f would write a surrogate.
                low = c == 0xe0 ? 0xa0 : 0x80;
                high = c == 0xed ? 0x9f : 0xbf;
            } else if (c >= 0xf0 && c <= 0xf4) {
                n = 4;
                low = c == 0xf0 ? 0x90 : 0x80;
                high = c == 0xf4 ? 0x8f : 0xbf;
            } else {
                --Pos;
                FaultHere();
            }
            code += static_cast<char>(c);
            for (std::size_t k = 1; k < n; ++k) {
                const int b = Byte();
                if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf))
                    FaultHere();
                Advance();
                code += static_cast<char>(b);
            }
        }
        Append(out, length, keep, code.data(), code.size());
    }
}

// Checks the word but gives no value back. A first byte other than t or f is compared with null
// and fails there if it is not n.
void TJsonStream::Literal()
{
    SkipSpace();
    const char* word = Byte() == 't' ? "true" : Byte() == 'f' ? "false" : "null";
    for (const char* w = word; *w; ++w) {
        if (Byte() != static_cast<unsigned char>(*w))
            FaultHere();
        Advance();
    }
}

void TJsonStream::Skip()
{
    switch (Peek()) {
    case TKind::Object: {
        BeginObject();
        // One set for each object, so a name may come again in a nested one.
        std::set<std::string> names;
        std::string name;
        while (NextMember(name)) {
            if (!names.insert(name).second)
                throw TWorldTextError(
                    "it names the member " + QuotedName(name) + " twice in one object");
            Skip();
        }
        break;
    }
    case TKind::Array:
        BeginArray();
        while (NextElement())
            Skip();
        break;
    case TKind::String: {
        std::string ignored;
        String(ignored, 0);
        break;
    }
    case TKind::Number:
        Number();
        break;
    case TKind::Literal:
        Literal();
        break;
    }
}

void TJsonStream::Finish()
{
    SkipSpace();
    // A byte is there, so this is a plain syntax error, never a truncated text.
    if (Byte() >= 0)
        Fault(Offset());
}

} // namespace Store

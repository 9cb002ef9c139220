// A JSON text read value by value, as a reader that knows the layout it expects asks for it, from
// a byte source piece by piece: nothing of the text is kept but the value being read. Every
// fault of the text is refused in the order the text shows it, with its line and column, as a
// TWorldTextError.
#pragma once

#include "ByteSource.h"
#include "WorldJson.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Store {

// A member's name as a message shows it: quoted, control bytes written as \xNN, so that the
// message stays one line.
std::string QuotedName(std::string_view name);

class TJsonStream {
public:
    enum class TKind { Object, Array, String, Number, Literal };
    struct TNumber {
        // Whole numbers without a fraction or an exponent are Signed when negative and Unsigned
        // otherwise, while they fit 64 bits; every other number is Real.
        enum class TType { Signed, Unsigned, Real } Type = TType::Unsigned;
        std::int64_t Signed = 0;
        std::uint64_t Unsigned = 0;
        double Real = 0;
    };

    // Objects and arrays nest at most maxDepth deep, the document itself counted.
    TJsonStream(TByteSource& source, std::size_t maxDepth);

    // The kind of the document's value; refuses an empty text or one of white space only.
    TKind Start();
    // The kind of the next value (after white space), without reading it.
    TKind Peek();

    // Reads the '{' or '[' that Peek saw.
    void BeginObject();
    void BeginArray();
    // The name of the object's next member, its ':' read too; false at the object's end, whose
    // '}' is then read.
    bool NextMember(std::string& name);
    // Whether the array has another element, its ',' read; false at the array's end, whose ']'
    // is then read.
    bool NextElement();

    TNumber Number();
    // A string, unescaped; beyond `keep` bytes its text is checked but not kept. Returns its
    // whole length in bytes.
    std::size_t String(std::string& out, std::size_t keep = static_cast<std::size_t>(-1));
    void Literal(); // true, false or null
    // Reads any value; its objects must not name a member twice either.
    void Skip();
    // Refuses anything but white space after the document.
    void Finish();

private:
    int Byte(); // the next byte, or -1 at the end of the text; not read
    void Advance() { ++Pos; }
    int Take(); // the next byte, read
    bool Refill();
    void SkipSpace();
    std::uint64_t Offset() const;
    [[noreturn]] void Fault(std::uint64_t offset) const;
    [[noreturn]] void FaultHere();
    void Expect(char c);
    void Begin(char open);
    // Whether the open object or array has another item, its ',' read; false at its end.
    bool NextItem(char close);
    void Append(
        std::string& out, std::size_t& length, std::size_t keep, const char* data, std::size_t n);

    TByteSource& Source;
    const std::size_t MaxDepth;
    const char* Piece = nullptr; // the piece being read, from Pos to End
    const char* Pos = nullptr;
    const char* End = nullptr;
    bool AtEnd = false;
    std::uint64_t PieceOffset = 0; // offset of Piece in the whole text
    std::uint64_t Line = 1, LineStart = 0; // the line being read and the offset it starts at
    bool Structured = false; // the document is an object or an array
    std::vector<bool> First; // one per open object or array: no member or element read yet
    std::string NumberText;
};

} // namespace Store

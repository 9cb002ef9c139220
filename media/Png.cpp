/*
 * Encodes a frame as a PNG file in memory and writes it out. EncodePng deflates the pixels row by
 * row, then wraps them between the header and end chunks. WritePng encodes before it opens the
 * file, so a picture that cannot be encoded leaves the path alone, and it passes on file errors as
 * TMediaError.
 */
#include "Png.h"

#include "MediaError.h"
#include "OutputFile.h"
#include "SystemError.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>
#include <zlib.h>

namespace Media {

namespace {

    void PutWord(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        // Most significant byte first, as PNG wants: 0x01020304 becomes 1, 2, 3, 4.
        for (const int shift : { 24, 16, 8, 0 })
            out.push_back(std::uint8_t(v >> shift));
    }

    // A chunk: its length, type and data, then the CRC of type and data.
    void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
        std::size_t size)
    {
        PutWord(out, std::uint32_t(size));
        // An index rather than a pointer, because the inserts below may move the buffer.
        const std::size_t typeAt = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data, data + size);
        const uLong crc = ::crc32(0L, out.data() + typeAt, uInt(size + 4));
        PutWord(out, std::uint32_t(crc));
    }

    // The image data: each row a filter byte (none) and its RGB bytes, deflated as one zlib
    // stream. Row by row, so that only the compressed data is held.
    std::vector<std::uint8_t> Deflated(const Render::TFrame& frame)
    {
        z_stream z {};
        // Fast: garden pictures are large areas of one colour, which every level packs well.
        if (::deflateInit(&z, 3) != Z_OK)
            throw std::bad_alloc();
        const int width = frame.FrameWidth();
        std::vector<std::uint8_t> row(1 + std::size_t(width) * 3);
        std::vector<std::uint8_t> out;
        out.resize(1 << 16);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // Resizing may move the buffer, so next_out is set again behind the bytes already written:
        // a full 65536 bytes become 131072 with 65536 free.
        const auto grow = [&] {
            const std::size_t used = out.size() - z.avail_out;
            out.resize(out.size() * 2);
            z.next_out = out.data() + used;
            z.avail_out = uInt(std::min<std::size_t>(out.size() - used, 1u << 30));
        };
        // One pass more than there are rows: the last brings no new input and only finishes the
        // stream.
        for (int y = 0; y <= frame.FrameHeight(); ++y) {
            const bool last = y == frame.FrameHeight();
            if (!last) {
                std::uint8_t* p = row.data();
                *p++ = 0;
                for (int x = 0; x < width; ++x) {
                    const Render::TPixel pixel = frame.At(x, y);
                    *p++ = Render::RedOf(pixel);
                    *p++ = Render::GreenOf(pixel);
                    *p++ = Render::BlueOf(pixel);
                }
                z.next_in = row.data();
                z.avail_in = uInt(row.size());
            }
            for (;;) {
                if (z.avail_out == 0)
                    grow();
                const int status = ::deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                if (status == Z_STREAM_END)
                    break;
                // Z_BUF_ERROR only means that no progress was possible with the present buffers,
                // so it does not end the loop.
                if (status != Z_OK && status != Z_BUF_ERROR) {
                    ::deflateEnd(&z);
                    throw TMediaError("cannot compress the picture");
                }
                // A row is done once its input is consumed; output zlib still holds comes out in
                // later calls. The last pass ends only at Z_STREAM_END.
                if (!last && z.avail_in == 0)
                    break;
            }
        }
        out.resize(out.size() - z.avail_out);
        ::deflateEnd(&z);
        return out;
    }

} // namespace

std::vector<std::uint8_t> EncodePng(const Render::TFrame& frame)
{
    if (frame.FrameWidth() <= 0 || frame.FrameHeight() <= 0)
        throw TMediaError("a picture without pixels cannot be written");
    const std::vector<std::uint8_t> data = Deflated(frame);
    // A PNG chunk's length may not exceed 2^31 - 1, and the image data goes into a single chunk.
    if (data.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw TMediaError("the picture is too large for a PNG file");
    std::vector<std::uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // Room for the 57 bytes around the data: signature 8, IHDR 25, IDAT's own fields 12 and IEND
    // 12.
    png.reserve(data.size() + 64);
    std::vector<std::uint8_t> header;
    PutWord(header, std::uint32_t(frame.FrameWidth()));
    PutWord(header, std::uint32_t(frame.FrameHeight()));
    // 8 bits a sample, truecolour; deflate, adaptive filtering, no interlace.
    header.insert(header.end(), { 8, 2, 0, 0, 0 });
    PutChunk(png, "IHDR", header.data(), header.size());
    PutChunk(png, "IDAT", data.data(), data.size());
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    // A write may take only part of the bytes, so each turn goes on from where the last one
    // stopped; an interrupted call is repeated.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as EIO rather than retried without end.
        if (n <= 0)
            throw TMediaError("cannot write " + name + ": "
                + Store::SystemErrorText(n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
}

void WritePng(const std::string& path, const Render::TFrame& frame)
{
    const std::vector<std::uint8_t> png = EncodePng(frame);
    try {
        Store::TOutputFile file(path);
        WriteAll(file.Fd(), png, "\"" + path + "\"");
        // Reached only when every byte was written; a TMediaError from WriteAll skips this and
        // passes the handler below unchanged.
        file.Commit(false);
    } catch (const Store::TOutputFileError& e) {
        throw TMediaError(std::string("cannot write the picture: ") + e.what());
    }
}

} // namespace Media

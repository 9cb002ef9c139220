// PNG files of a frame: 8-bit RGB, no alpha, no interlacing.
#pragma once

#include "Frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Media {

// The whole PNG file of the frame. Throws TMediaError for a frame without pixels and
// std::bad_alloc when memory runs out.
std::vector<std::uint8_t> EncodePng(const Render::TFrame& frame);

// Writes the frame's PNG file to path: under a temporary name beside it, renamed into place
// once complete, so that a failed write (a full disk) leaves path as it was and no
// half-written file under it. Throws TMediaError naming the file and why.
void WritePng(const std::string& path, const Render::TFrame& frame);

// Writes bytes to an open descriptor, all of them; throws TMediaError saying "cannot write
// NAME: " and the system's reason. (What WritePng writes its file with.)
void WriteAll(int fd, const std::vector<std::uint8_t>& bytes, const std::string& name);

} // namespace Media

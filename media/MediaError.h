// A picture or video that cannot be made or written.
#pragma once

#include <stdexcept>

namespace Media {

// The message is one line: what could not be done, the file's name and why.
class TMediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace Media

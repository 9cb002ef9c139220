// Rows written to a C stream.
#pragma once

#include "RowSink.h"

#include <cstdio>

namespace Engine {

class TStreamSink final : public TRowSink {
public:
    explicit TStreamSink(std::FILE* stream) : Stream(stream) { }
    // Both throw std::runtime_error("cannot write the output: ...") when the stream fails.
    void Write(std::string_view rows) override;
    void Flush() override;

private:
    std::FILE* Stream;
};

} // namespace Engine

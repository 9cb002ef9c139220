// Where a sweep's rows go: written in output order, whole rows at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace Engine {

class TRowSink {
public:
    virtual ~TRowSink() = default;
    // The next rows of the output, whole rows, from one thread at a time. A failure throws; the
    // sweep then stops with the exception's message as its error.
    virtual void Write(std::string_view rows) = 0;
    // After a batch of rows: passes on what is held back, so that a reader sees it.
    virtual void Flush() { }
};

// Keeps the whole output in a string.
class TStringSink final : public TRowSink {
public:
    void Write(std::string_view rows) override { Text += rows; }
    std::string Text;
};

// Hands each piece of output to a function.
class TCallbackSink final : public TRowSink {
public:
    explicit TCallbackSink(std::function<void(std::string_view)> each) : Each(std::move(each)) { }
    void Write(std::string_view rows) override { Each(rows); }

private:
    std::function<void(std::string_view)> Each;
};

} // namespace Engine

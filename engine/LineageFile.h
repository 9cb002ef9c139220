// One run's phylogeny table written to its file as the run goes: rows gathered in pieces and
// written into a temporary file, put in place when the run has finished (see TOutputFile).
#pragma once

#include "FdSink.h"
#include "Lineage.h"
#include "OutputFile.h"

#include <string>

namespace Engine {

class TLineageFile {
public:
    // Throws TOutputFileError when path cannot be written.
    TLineageFile(const std::string& path, TLineageOf of);

    // As TLineage's, in the same order. Finish puts the file in place; a file not finished is
    // removed, leaving what path held before. A failed write throws std::runtime_error naming
    // the file.
    void Start(const Flitters::TWorld& world);
    void Stepped(const Flitters::TWorld& world)
    {
        if (!world.Ended.empty())
            Take(world);
    }
    void Finish(const Flitters::TWorld& world);

private:
    void Take(const Flitters::TWorld& world);
    void Write();

    std::string Path;
    TOutputFile File;
    TRunToEnd Unstopped;
    TFdSink Sink;
    TLineage Lineage;
    std::string Rows;
};

} // namespace Engine

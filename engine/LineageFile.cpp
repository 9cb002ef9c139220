#include "LineageFile.h"

#include <stdexcept>

namespace Engine {

namespace {

    // Rows are written once this many bytes wait.
    constexpr std::size_t PieceBytes = std::size_t { 1 } << 16;

} // namespace

TLineageFile::TLineageFile(const std::string& path, TLineageOf of)
    : Path(path), File(path), Sink(File.Fd(), Unstopped), Lineage(of)
{
}

void TLineageFile::Write()
{
    try {
        Sink.Write(Rows);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("the lineage file \"" + Path + "\": " + e.what());
    }
    Rows.clear();
}

void TLineageFile::Start(const Flitters::TWorld& world)
{
    Rows = TLineage::Header();
    Lineage.Start(world);
}

void TLineageFile::Take(const Flitters::TWorld& world)
{
    Lineage.Stepped(world, Rows);
    if (Rows.size() >= PieceBytes)
        Write();
}

void TLineageFile::Finish(const Flitters::TWorld& world)
{
    // The living's rows (a row each) are written a piece at a time.
    Lineage.Finish(world, Rows, TRowPieces(PieceBytes, [this](std::string&) { Write(); }));
    Write();
    File.Commit();
}

} // namespace Engine

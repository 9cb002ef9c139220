// One World of the Python package as the extension holds it: the model's world and what the
// package keeps beside it.
#pragma once

#include "Flitters.h"
#include "Lineage.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace PyFlitters {

struct TPyWorld {
    Flitters::TWorld World;
    std::optional<std::uint32_t> Seed; // none for a loaded world
    std::optional<std::string> WrittenBy; // a loaded world's writer, if its file names one
    std::uint64_t Steps = 0;
    // True while a step or a picture runs without the interpreter's lock; the world is
    // then not touched from another thread.
    bool Busy = false;
    // With lineage=True: the phylogeny table's rows of the lives that ended so far.
    std::optional<Engine::TLineage> Lineage;
    std::string Ended;

    void Stepped()
    {
        if (Lineage)
            Lineage->Stepped(World, Ended);
    }
    void KeepLineage(bool keep)
    {
        if (!keep)
            return;
        Lineage.emplace(Engine::TLineageOf::All);
        Lineage->Start(World);
    }

    void CheckIdle() const
    {
        if (Busy)
            throw std::runtime_error("this World is being stepped by another thread");
    }
};

// Marks the world busy for its lifetime (after CheckIdle): what runs without the interpreter's
// lock holds one, so that no other thread reads or changes the world meanwhile.
class TBusyWhile {
public:
    explicit TBusyWhile(TPyWorld& world) : W(world)
    {
        W.CheckIdle();
        W.Busy = true;
    }
    ~TBusyWhile() { W.Busy = false; }
    TBusyWhile(const TBusyWhile&) = delete;
    TBusyWhile& operator=(const TBusyWhile&) = delete;

private:
    TPyWorld& W;
};

// Steps the world n times (a whole number from 0), with the interpreter's lock released
// between looks for Ctrl-C; World.step.
void Step(TPyWorld& w, pybind11::handle n);

// A file name from a str or an os.PathLike; TypeError for anything else.
std::string PathOf(pybind11::handle path);

} // namespace PyFlitters

// The phylogeny table of one run: a row for each individual, with its parent as an ancestor
// list, its blend parent, the steps of its birth and of its replacement, its generation, the
// traits it was born with, the age it reached, its meals and its children.
#pragma once

#include "Flitters.h"
#include "RowPieces.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Engine {

// Which individuals the table holds.
enum class TLineageOf {
    All, // each as its life ends, then the living in slot order
    Living, // the living and their ancestors, parent after parent, by id, at the end
};

class TLineage {
public:
    // id,ancestor_list,blend_parent,origin_time,destruction_time,generation,strength,
    // food_pull,centre_pull,age,meals,children, with its line end.
    static std::string_view Header();

    explicit TLineage(TLineageOf of = TLineageOf::All) : Of(of) { }

    // In this order: once for the world a run starts from (set up or loaded), after each of its
    // steps, and once at its end. Each appends the rows due then to out. Of a loaded world, the
    // table reaches back to the individuals living when it was loaded.
    void Start(const Flitters::TWorld& world);
    void Stepped(const Flitters::TWorld& world, std::string& out);
    // Finish's rows may be many (every living individual): they go through pieces.
    void Finish(const Flitters::TWorld& world, std::string& out, const TRowPieces& pieces = {});

    // The rows of the living, in slot order, that Finish writes for All.
    static void AppendLiving(
        const Flitters::TWorld& world, std::string& out, const TRowPieces& pieces = {});

    // For Living: the lives held because a living individual descends from them, and the
    // individuals counted; about the bytes that takes.
    std::size_t HeldLives() const { return Held; }
    std::size_t Bytes() const;

private:
    // An individual that living individuals or held lives name as their parent: how many do,
    // and once it has ended, its life.
    struct TNode {
        std::uint64_t Children = 0;
        bool Ended = false;
        Flitters::TLife Life {};
    };
    void Release(std::uint64_t id);

    TLineageOf Of;
    std::unordered_map<std::uint64_t, TNode> Nodes;
    std::size_t Held = 0;
};

} // namespace Engine

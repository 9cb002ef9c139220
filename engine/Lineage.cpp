#include "Lineage.h"

#include "NumberText.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Engine {

namespace {

    // Room for one row: seven ids and an age of at most 20 characters, three reals, and the
    // commas and brackets.
    constexpr std::size_t RowChars = 8 * MaxNumberChars + 3 * MaxNumberChars + 16;

    char* WriteId(char* p, std::uint64_t id)
    {
        return WriteWhole(p, static_cast<std::int64_t>(id));
    }

    // One row at p, which has RowChars of room; returns its end. Of a living individual the
    // traits and age are its slot's.
    char* WriteRow(char* p, const Flitters::TIndividual& who, double strength, double foodPull,
        double centrePull, std::int32_t age, const std::uint64_t* died)
    {
        p = WriteId(p, who.Id);
        *p++ = ',';
        *p++ = '[';
        if (who.Parent != 0)
            p = WriteId(p, who.Parent);
        *p++ = ']';
        *p++ = ',';
        if (who.BlendParent != 0)
            p = WriteId(p, who.BlendParent);
        *p++ = ',';
        p = WriteId(p, who.Born);
        *p++ = ',';
        if (died)
            p = WriteId(p, *died);
        *p++ = ',';
        p = WriteId(p, who.Generation);
        for (const double v : { strength, foodPull, centrePull }) {
            *p++ = ',';
            p = WriteReal(p, v);
        }
        *p++ = ',';
        p = WriteWhole(p, age);
        *p++ = ',';
        p = WriteId(p, who.Meals);
        *p++ = ',';
        p = WriteId(p, who.Children);
        *p++ = '\n';
        return p;
    }

    char* WriteLife(char* p, const Flitters::TLife& life)
    {
        return WriteRow(
            p, life.Who, life.Strength, life.FoodPull, life.CentrePull, life.Age, &life.Died);
    }

    char* WriteLiving(char* p, const Flitters::TWorld& world, std::size_t slot)
    {
        const Flitters::TFlitter& f = world.Population[slot];
        return WriteRow(
            p, world.Individuals[slot], f.Strength, f.FoodPull, f.CentrePull, f.Age, nullptr);
    }

    // Rows put together a block at a time and appended to out in one piece, which is handed on
    // through pieces (when given). Done appends the last block.
    class TBlock {
    public:
        explicit TBlock(std::string& out, const TRowPieces* pieces = nullptr)
            : Out(out), Pieces(pieces)
        {
        }

        // Where the next row goes, with RowChars of room; the row then ends at Put's argument.
        char* Room()
        {
            if (End + RowChars > Text + sizeof Text)
                Append();
            return End;
        }
        void Put(char* end) { End = end; }
        void Done() { Append(); }

    private:
        void Append()
        {
            Out.append(Text, static_cast<std::size_t>(End - Text));
            End = Text;
            if (Pieces)
                Pieces->RowsEnded(Out);
        }

        std::string& Out;
        const TRowPieces* Pieces;
        char Text[8192];
        char* End = Text;
    };

} // namespace

std::string_view TLineage::Header()
{
    return "id,ancestor_list,blend_parent,origin_time,destruction_time,generation,strength,"
           "food_pull,centre_pull,age,meals,children\n";
}

void TLineage::AppendLiving(
    const Flitters::TWorld& world, std::string& out, const TRowPieces& pieces)
{
    TBlock block(out, &pieces);
    for (std::size_t i = 0; i < world.Individuals.size(); ++i)
        block.Put(WriteLiving(block.Room(), world, i));
    block.Done();
}

void TLineage::Start(const Flitters::TWorld& world)
{
    Nodes.clear();
    Held = 0;
    if (Of != TLineageOf::Living)
        return;
    // The living that name a living parent; a parent that had ended before a load is not known.
    std::unordered_set<std::uint64_t> living;
    for (const auto& who : world.Individuals)
        living.insert(who.Id);
    for (const auto& who : world.Individuals)
        if (who.Parent != 0 && living.contains(who.Parent))
            ++Nodes[who.Parent].Children;
}

// One fewer individual names id as its parent; a life no one names any more is let go, and its
// own parent released in turn.
void TLineage::Release(std::uint64_t id)
{
    while (id != 0) {
        const auto at = Nodes.find(id);
        if (at == Nodes.end())
            return;
        if (--at->second.Children > 0)
            return;
        const bool ended = at->second.Ended;
        const std::uint64_t parent = at->second.Life.Who.Parent;
        Nodes.erase(at);
        if (!ended)
            return;
        --Held;
        id = parent;
    }
}

void TLineage::Stepped(const Flitters::TWorld& world, std::string& out)
{
    if (Of == TLineageOf::All) {
        TBlock block(out);
        for (const Flitters::TLife& life : world.Ended)
            block.Put(WriteLife(block.Room(), life));
        block.Done();
        return;
    }
    // Each slot is replaced at most once a step, so the slot of a life that ended holds its
    // offspring. The offspring names its parent before the life ends: the parent may be the
    // life itself.
    for (const Flitters::TLife& life : world.Ended) {
        ++Nodes[world.Individuals[life.Slot].Parent].Children;
        const auto at = Nodes.find(life.Who.Id);
        if (at != Nodes.end()) {
            at->second.Ended = true;
            at->second.Life = life;
            ++Held;
        } else {
            Release(life.Who.Parent);
        }
    }
}

void TLineage::Finish(const Flitters::TWorld& world, std::string& out, const TRowPieces& pieces)
{
    if (Of == TLineageOf::All) {
        AppendLiving(world, out, pieces);
        return;
    }
    // The living by slot and the held lives, sorted by id: a living individual's row is written
    // from its slot.
    struct TRow {
        std::uint64_t Id;
        const Flitters::TLife* Ended; // or null: living, in Slot
        std::size_t Slot;
    };
    std::vector<TRow> rows;
    rows.reserve(world.Individuals.size() + Held);
    for (std::size_t i = 0; i < world.Individuals.size(); ++i)
        rows.push_back({ world.Individuals[i].Id, nullptr, i });
    for (const auto& [id, node] : Nodes)
        if (node.Ended)
            rows.push_back({ id, &node.Life, 0 });
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Id < b.Id; });
    TBlock block(out, &pieces);
    for (const TRow& row : rows)
        block.Put(row.Ended ? WriteLife(block.Room(), *row.Ended)
                            : WriteLiving(block.Room(), world, row.Slot));
    block.Done();
}

std::size_t TLineage::Bytes() const
{
    // A node of the hash table: the entry, its link and its hash, and a bucket pointer.
    return Nodes.size() * (sizeof(std::pair<const std::uint64_t, TNode>) + 3 * sizeof(void*))
        + Nodes.bucket_count() * sizeof(void*);
}

} // namespace Engine

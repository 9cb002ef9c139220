#include "Lineage.h"

#include "NumberText.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Engine {

namespace {

    void AppendId(std::string& out, std::uint64_t id)
    {
        AppendWhole(out, static_cast<std::int64_t>(id));
    }

    Flitters::TLife LivingLife(const Flitters::TWorld& world, std::size_t slot)
    {
        const Flitters::TFlitter& f = world.Population[slot];
        return { world.Individuals[slot], f.Strength, f.FoodPull, f.CentrePull, f.Age,
            static_cast<std::uint32_t>(slot), 0 };
    }

} // namespace

std::string_view TLineage::Header()
{
    return "id,ancestor_list,blend_parent,origin_time,destruction_time,generation,strength,"
           "food_pull,centre_pull,age,meals,children\n";
}

void AppendLineageRow(std::string& out, const Flitters::TLife& life, bool living)
{
    const Flitters::TIndividual& who = life.Who;
    AppendId(out, who.Id);
    out += ",[";
    if (who.Parent != 0)
        AppendId(out, who.Parent);
    out += "],";
    if (who.BlendParent != 0)
        AppendId(out, who.BlendParent);
    out += ',';
    AppendId(out, who.Born);
    out += ',';
    if (!living)
        AppendId(out, life.Died);
    out += ',';
    AppendId(out, who.Generation);
    for (const double v : { life.Strength, life.FoodPull, life.CentrePull }) {
        out += ',';
        AppendReal(out, v);
    }
    out += ',';
    AppendWhole(out, life.Age);
    out += ',';
    AppendId(out, who.Meals);
    out += ',';
    AppendId(out, who.Children);
    out += '\n';
}

void TLineage::AppendLiving(const Flitters::TWorld& world, std::string& out)
{
    for (std::size_t i = 0; i < world.Individuals.size(); ++i)
        AppendLineageRow(out, LivingLife(world, i), true);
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
        for (const Flitters::TLife& life : world.Ended)
            AppendLineageRow(out, life, false);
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

void TLineage::Finish(const Flitters::TWorld& world, std::string& out)
{
    if (Of == TLineageOf::All) {
        AppendLiving(world, out);
        return;
    }
    std::vector<std::pair<const Flitters::TLife*, bool>> rows;
    std::vector<Flitters::TLife> living;
    living.reserve(world.Individuals.size());
    for (std::size_t i = 0; i < world.Individuals.size(); ++i)
        living.push_back(LivingLife(world, i));
    rows.reserve(living.size() + Held);
    for (const auto& life : living)
        rows.emplace_back(&life, true);
    for (const auto& [id, node] : Nodes)
        if (node.Ended)
            rows.emplace_back(&node.Life, false);
    std::sort(rows.begin(), rows.end(),
        [](const auto& a, const auto& b) { return a.first->Who.Id < b.first->Who.Id; });
    for (const auto& [life, isLiving] : rows)
        AppendLineageRow(out, *life, isLiving);
}

std::size_t TLineage::Bytes() const
{
    // A node of the hash table: the entry, its link and its hash, and a bucket pointer.
    return Nodes.size() * (sizeof(std::pair<const std::uint64_t, TNode>) + 3 * sizeof(void*))
        + Nodes.bucket_count() * sizeof(void*);
}

} // namespace Engine

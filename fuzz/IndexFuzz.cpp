// libFuzzer target for the spatial indices. The input makes a world: its counts, garden,
// parameters and seed, then either a set-up or slots and healths placed by hand (on shared
// cells and outside the garden too). The grid index and the scanning reference must answer
// every question alike and step the world to the same state, or refuse it alike; a
// difference, a crash, a hang or a sanitizer report is a finding.
#include "GridIndex.h"
#include "ScanIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace Flitters;

// Reads the input front to back; past its end every read gives 0.
class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) { }
    std::uint32_t Byte() { return At < Size ? Data[At++] : 0; }
    std::uint32_t Word() { return Byte() | (Byte() << 8); }
    std::int32_t Coordinate(std::int32_t side)
    {
        // Inside the garden, often crowded into its first few cells (shared and touching
        // cells), sometimes just outside it, rarely far away.
        const std::uint32_t how = Byte();
        if (how < 8)
            return static_cast<std::int32_t>((Word() << 16) | Word());
        if (how < 32)
            return static_cast<std::int32_t>(Word() % (side + 8)) - 4;
        if (how < 128)
            return static_cast<std::int32_t>(Byte() % 4 % side);
        return static_cast<std::int32_t>(Word() % side);
    }
    std::int32_t Prize()
    {
        const std::uint32_t b = Byte();
        if (b == 255)
            return 2147483647;
        if (b == 254)
            return -2147483647 - 1;
        return static_cast<std::int32_t>(b % 101) - 50;
    }

private:
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "grid index and scanning reference differ: %s\n", what.c_str());
    std::abort();
}

void Compare(const TWorld& a, const TWorld& b, int step)
{
    if (!(a == b))
        Finding("the worlds at step " + std::to_string(step));
}

// Questions at cells in and around the garden, asked of both indices directly, with slots
// moved and healths changed in between as the rules tell the index of them.
void Ask(TWorld& world, TReader& in)
{
    TGridIndex grid;
    grid.Sync(world);
    const TScanIndex scan(world);
    for (int q = 0; q < 24; ++q) {
        if (q % 4 == 3) {
            const auto i = static_cast<int>(in.Byte() % world.Population.size());
            const TCell to { in.Coordinate(world.FieldWidth), in.Coordinate(world.FieldHeight) };
            grid.FlitterMoved(i, to);
            world.Population[i].X = to.X;
            world.Population[i].Y = to.Y;
            world.Population[i].Health = static_cast<std::int32_t>(in.Word()) - 32768;
            grid.HealthChanged(i);
            const auto j = static_cast<int>(in.Byte() % world.Food.size());
            const TCell there { in.Coordinate(world.FieldWidth), in.Coordinate(world.FieldHeight) };
            grid.FoodMoved(j, there);
            world.Food[j].X = there.X;
            world.Food[j].Y = there.Y;
        }
        const std::int32_t x = in.Coordinate(world.FieldWidth);
        const std::int32_t y = in.Coordinate(world.FieldHeight);
        const std::int64_t bound = std::int64_t { 1 } << (in.Byte() % 16);
        if (grid.Occupied(x, y) != scan.Occupied(x, y))
            Finding("occupied " + std::to_string(x) + "," + std::to_string(y));
        if (grid.NearestFood(x, y, bound) != scan.NearestFood(x, y, bound))
            Finding("nearest food " + std::to_string(x) + "," + std::to_string(y));
        if (grid.NearestNeighbour(x, y, bound) != scan.NearestNeighbour(x, y, bound))
            Finding("nearest neighbour " + std::to_string(x) + "," + std::to_string(y));
    }
    if (grid.FittestFlitter() != scan.FittestFlitter())
        Finding("fittest");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TReader in(data, size);
    const std::size_t flitters = 1 + in.Byte() % 48;
    const std::size_t food = 1 + in.Byte() % 48;
    TWorld world(flitters, food);
    world.FieldWidth = static_cast<std::int32_t>(1 + in.Word() % 400);
    world.FieldHeight = static_cast<std::int32_t>(1 + in.Word() % 120);
    world.FoodGain = in.Prize();
    world.WinPrize = in.Prize();
    world.Random.Seed(in.Word());
    const std::uint32_t mode = in.Byte();
    const int steps = 1 + static_cast<int>(in.Byte() % 60);
    if (mode % 2 == 0) {
        try {
            InitPopulation(world, TIndexKind::Scanning);
        } catch (const TGardenError&) {
            return 0; // refused before anything changed; the model tests cover the refusal
        }
    } else {
        for (auto& f : world.Population) {
            f.X = in.Coordinate(world.FieldWidth);
            f.Y = in.Coordinate(world.FieldHeight);
            f.Health = static_cast<std::int32_t>(in.Word()) - 32768;
            f.Age = 1 + static_cast<std::int32_t>(in.Byte());
            f.Strength = in.Byte() / 64.0;
            f.FoodPull = in.Byte() / 64.0;
            f.CentrePull = in.Byte() / 64.0;
        }
        for (auto& f : world.Food) {
            f.X = in.Coordinate(world.FieldWidth);
            f.Y = in.Coordinate(world.FieldHeight);
            f.Amount = static_cast<std::int32_t>(in.Byte()) - 20;
        }
    }
    TWorld asked = world;
    Ask(asked, in);
    TWorld grid = world, scan = world;
    for (int step = 1; step <= steps; ++step) {
        bool gridRefused = false, scanRefused = false;
        try {
            StepPopulation(grid, TIndexKind::Grid);
        } catch (const TGardenError&) {
            gridRefused = true;
        }
        try {
            StepPopulation(scan, TIndexKind::Scanning);
        } catch (const TGardenError&) {
            scanRefused = true;
        }
        if (gridRefused != scanRefused)
            Finding("one refused the step, the other did not, at step " + std::to_string(step));
        if (gridRefused)
            return 0;
        Compare(grid, scan, step);
    }
    Ask(grid, in);
    return 0;
}

// Saved worlds: the JSON members of a world, saving and loading bit for bit, the generator's
// state, and every kind of bad file refused with one line naming it.
#include "ByteSource.h"
#include "WorldFile.h"
#include "WorldJson.h"
#include "WorldReader.h"

#include "ScratchDir.h"
#include "WorldFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace FlittersTest;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {


// Gives the file's raw bytes, since binary mode leaves line ends as they are. A file that cannot
// be opened gives an empty string rather than an error, so a comparison with a world's text then
// fails on its own.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A text given in pieces of 1, 2, ... `most` bytes, over and over: every piece boundary a reader
// can meet.
class TPieces final : public Store::TByteSource {
public:
    // The text is viewed, not copied, so the caller's string must outlive the source. `most` must
    // be at least 1, because Next divides by it.
    TPieces(std::string_view text, std::size_t most) : Text(text), Most(most) { }
    std::string_view Next() override
    {
        // With Most = 3 the lengths run 1, 2, 3, 1, 2, 3 and so on, and the last piece is cut to
        // what is left. Once the text is used up n is 0, so further calls give an empty piece.
        const std::size_t n = std::min(Text.size(), 1 + Count++ % Most);
        const std::string_view piece = Text.substr(0, n);
        Text.remove_prefix(n);
        return piece;
    }

private:
    // What has not been handed out yet; Next shortens it from the front.
    std::string_view Text;
    std::size_t Most;
    // Calls of Next so far, which sets the length of the next piece.
    std::size_t Count = 0;
};

// Packs the text as one complete gzip member, so that two results joined together make a file of
// two members, as the compression test needs.
std::string Gzipped(std::string_view text)
{
    std::string out;
    Store::TGzipWriter writer([&](std::string_view piece) { out += piece; });
    writer.Write(text);
    // Must come before `out` is returned: a gzip member ends with a checksum and a length, and
    // without them the data would count as cut short.
    writer.Finish();
    return out;
}

// What reading the text gives: the world's own text, or the refusal.
std::string Outcome(Store::TByteSource& source)
{
    // Both endings become a string, so two ways of reading one text can be compared with a single
    // EXPECT_EQ, whether the text is good or bad. A world's text starts with a brace and so cannot
    // be mistaken for a refusal.
    try {
        const Store::TSavedWorld w = Store::ReadWorld(source);
        return Store::WorldText(w.World, w.Step);
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
}

// Works on its own copy, so a caller can keep the unstepped world; 0 steps give the world back as
// it came.
TWorld Stepped(TWorld w, int steps)
{
    for (int i = 0; i < steps; ++i)
        StepPopulation(w);
    return w;
}

// Every field of two worlds the same (TWorld's ==); a saved world keeps no tally of its last
// step, so only a's is compared.
void ExpectSameWorld(const TWorld& a, TWorld b, const std::string& name)
{
    // What the last step counted and the lives it ended are not part of a saved world.
    b.Tally = a.Tally;
    // b is a copy, so levelling these fields leaves the caller's world alone.
    b.Ended = a.Ended;
    EXPECT_TRUE(a == b) << name;
}

// The same for a world read from a file of version 1, which numbers its individuals afresh:
// everything but who is who.
void ExpectSameWorldButIndividuals(const TWorld& a, TWorld b, const std::string& name)
{
    // Taking over a's numbering makes these two fields equal by force, so this check says nothing
    // about them. A test that cares about the ids has to look at them itself.
    b.Individuals = a.Individuals;
    b.NextId = a.NextId;
    ExpectSameWorld(a, std::move(b), name);
}

TEST(WorldJson, MembersAreThoseOfATraceRowInItsNumberFormat)
{
    // A hand-made world whose reals need the shortest round-trip form: 0.1, the smallest
    // subnormal, the largest double, a whole 3 and a plain zero.
    TWorld w = ParkedWorld();
    // ParkedWorld gives the slots known places; the fields set from here on are the ones whose
    // written form is of interest.
    w.StepCount = 30001;
    w.FoodCentre = { -7, 2147483647 };
    // The lowest 32-bit health is spelled as a difference because 2147483648 does not fit an int,
    // so a minus sign before it would be applied to a wider type.
    w.Population[0] = { .X = 1,
        .Y = 2,
        .Health = -2147483647 - 1,
        .Age = 7,
        .Strength = 0.1,
        .CentrePull = 1.7976931348623157e308,
        .FoodPull = 5e-324 };
    // FoodPull is not named here and so takes its default, which the expected text shows as a
    // plain 0.
    w.Population[1]
        = { .X = 3, .Y = 4, .Health = 100, .Age = 2147483647, .Strength = 3.0, .CentrePull = 0.25 };
    w.Food[0] = { 5, 6, -20 };

    // The order of the members is part of the check: food_pull comes before centre_pull in the
    // text, although the initialisers above name them the other way round. A whole real such as
    // 3.0 is written without a point, and a large exponent carries its plus sign.
    std::string expected
        = "\"step_count\": 30001, \"food_centre\": [-7, 2147483647], \"flitters\": ["
          "{\"x\": 1, \"y\": 2, \"health\": -2147483648, \"age\": 7, "
          "\"strength\": 0.1, \"food_pull\": 5e-324, "
          "\"centre_pull\": 1.7976931348623157e+308}, "
          "{\"x\": 3, \"y\": 4, \"health\": 100, \"age\": 2147483647, "
          "\"strength\": 3, \"food_pull\": 0, \"centre_pull\": 0.25}";
    char buf[200];
    // Slots 0 and 1 are spelled out above; the rest stand where ParkedWorld put them, in rows of
    // five, nine cells apart. Slot 7 is at x = 200 + 9 * 2 = 218 and y = 200 + 9 * 1 = 209.
    for (int i = 2; i < int(w.Population.size()); ++i) {
        std::snprintf(buf, sizeof buf,
            ", {\"x\": %d, \"y\": %d, \"health\": 50, \"age\": 10, \"strength\": 0.5, "
            "\"food_pull\": 0, \"centre_pull\": 0}",
            200 + 9 * (i % 5), 200 + 9 * (i / 5));
        expected += buf;
    }
    expected += "], \"food\": [{\"x\": 5, \"y\": 6, \"amount\": -20}";
    // Food item 0 was replaced by hand, so the grid starts at 1. Its rows hold six: item 7 is at
    // (300 + 9 * 1, 300 + 9 * 1) = (309, 309).
    for (int j = 1; j < int(w.Food.size()); ++j) {
        std::snprintf(buf, sizeof buf, ", {\"x\": %d, \"y\": %d, \"amount\": 20}",
            300 + 9 * (j % 6), 300 + 9 * (j / 6));
        expected += buf;
    }
    expected += "]";

    std::string out = "{\"step\": 9, ";
    // The string already holds the start of an object, which shows that the members are added to
    // its end, with no brace or comma of their own around them.
    Store::AppendWorldMembers(out, w);
    EXPECT_EQ(out, "{\"step\": 9, " + expected);
}

// One world to save, load and step on; the fields follow the order of the rows below.
struct RoundTripCase {
    const char* name;
    std::uint32_t seed;
    std::int32_t width, height, foodGain, winPrize, lostPrize;
    int steps; // stepped before the save
    std::int32_t stepCount; // the counter set before those steps (-1: left as set up)
};

// The rows vary the garden, the prizes and the moment of the save. The small garden has 12 x 5 =
// 60 cells, not far above the 51-cell minimum that the bad-file table meets.
const RoundTripCase RoundTrips[] = {
    { "fresh world", 1, 305, 193, 0, 10, -10, 0, -1 },
    { "after 700 steps", 2, 305, 193, 0, 10, -10, 700, -1 },
    { "60-cell garden", 3, 12, 5, 20, 10, -10, 300, -1 },
    { "counter about to wrap", 4, 305, 193, 0, 10, -10, 5, 29998 },
    { "extreme parameters", 5, 305, 193, 50, -25, 25, 400, -1 },
    { "other extreme", 6, 305, 193, 0, 25, -25, 400, -1 },
};

TEST(WorldFile, SavedWorldLoadsBitForBitAndContinuesAsTheOriginal)
{
    TScratchDir scratch;
    for (const auto& c : RoundTrips) {
        TWorld w = SeededWorld(c.seed, c.width, c.height, c.foodGain, c.winPrize);
        // Set on the finished world, as the set-up call is given the win prize but no lost prize.
        w.LostPrize = c.lostPrize;
        // Has to come before the stepping: in the wrap row the counter starts at 29998 and is then
        // carried on by 5 steps.
        if (c.stepCount >= 0)
            w.StepCount = c.stepCount;
        w = Stepped(w, c.steps);
        // A world saved at a later step of its run than its own steps: it goes on from there.
        w.Elapsed = 1234567;
        const std::string path = scratch / (std::string(c.name) + ".json");
        // The step passed here is the same number as Elapsed, because the loaded world takes its
        // Elapsed from the step in the file and is compared with w field by field.
        Store::SaveWorld(path, w, 1234567);

        const Store::TSavedWorld loaded = Store::LoadWorld(path);
        EXPECT_EQ(loaded.Step, 1234567u) << c.name;
        // The version macro is a string literal, joined to the program's name by the compiler.
        EXPECT_EQ(loaded.WrittenBy, "ALife Flitters " AFLITTERS_VERSION_TEXT) << c.name;
        ExpectSameWorld(loaded.World, w, c.name);
        EXPECT_EQ(loaded.World.Individuals, w.Individuals) << c.name;
        EXPECT_EQ(loaded.World.NextId, w.NextId) << c.name;
        // Saving what was loaded writes the same bytes.
        EXPECT_EQ(Store::WorldText(loaded.World, loaded.Step), Read(path)) << c.name;
        // Both go on alike, the counter's wrap included, because the generator continues.
        TWorld original = w, resumed = loaded.World;
        // Both copies take the same number of steps side by side. A small difference in a trait or
        // in the generator's state would spread through the population and show in the comparison
        // after the loop.
        for (int k = 0; k < 40; ++k) {
            StepPopulation(original);
            StepPopulation(resumed);
        }
        ExpectSameWorld(resumed, original, std::string(c.name) + " after 40 more steps");
        // Equal worlds could still be about to draw different numbers, so the generator's state is
        // compared by itself as well.
        EXPECT_EQ(resumed.Random.State(), original.Random.State()) << c.name;
    }
}

// A file of the first version, which had no "written_by", still loads as the same world.
TEST(WorldFile, AVersionOneFileLoads)
{
    TScratchDir scratch;
    // The knobs are left at their defaults on purpose: a version 1 file cannot carry them, so
    // other values would be lost and the comparison at the end would fail.
    const TWorld w = Stepped(SeededWorld(9, 305, 193, 20, 10), 50);
    json d = json::parse(Store::WorldText(w, 50));
    // Makes sure that the writer produces version 2, so that the change below really turns the
    // document into an older one.
    EXPECT_EQ(d["version"], 2);
    d["version"] = 1;
    // All the members that version 2 added have to go, since a version 1 file that still has one
    // of them is refused, as the bad-file table checks.
    for (const char* name : { "written_by", "mutation", "health_loss", "offspring_health",
             "food_amount", "contest", "individuals", "next_id" })
        d.erase(name);
    const std::string path = scratch / "v1.json";
    {
        // The stream is a temporary that is closed at the end of this statement, so the whole text
        // is in the file before it is loaded.
        std::ofstream(path) << d.dump();
    }
    const Store::TSavedWorld loaded = Store::LoadWorld(path);
    EXPECT_EQ(loaded.Step, 50u);
    // A version 1 file does not say who wrote it, and that is reported as an empty string rather
    // than as an error.
    EXPECT_EQ(loaded.WrittenBy, "");
    ExpectSameWorldButIndividuals(loaded.World, w, "version 1");
}

// The knobs and the contest rule go with the world; a file of version 1 (no individuals, no
// knobs) loads with the set-up's numbering and the default knobs, and steps as the same world
// of version 2 does.
TEST(WorldFile, KnobsAndIndividualsLoadAndVersionOneFilesStillDo)
{
    TScratchDir scratch;
    TWorld w = SeededWorld(8, 305, 193, 30, 10);
    // The knobs and the rule are set before the steps, so the saved world has also lived by them.
    // 0.75 is exact in binary, and the check after loading asks for exact equality.
    w.Mutation = 0.75;
    w.HealthLoss = 4;
    w.OffspringHealth = 60;
    w.FoodAmount = 9;
    w.ContestRule = Flitters::TContestRule::LostPrize;
    w = Stepped(w, 300);
    // Twenty flitters are numbered 1 to 20 at the set-up, which leaves 21 as the next id. Anything
    // larger means that births have used up ids, so the numbering tested below is no longer the
    // fresh one.
    ASSERT_GT(w.NextId, 21u) << "births happened";
    Store::SaveWorld(scratch / "w.json", w, 300);
    const TWorld loaded = Store::LoadWorld(scratch / "w.json").World;
    EXPECT_EQ(loaded.Mutation, 0.75);
    EXPECT_EQ(loaded.HealthLoss, 4);
    EXPECT_EQ(loaded.OffspringHealth, 60);
    EXPECT_EQ(loaded.FoodAmount, 9);
    EXPECT_EQ(loaded.ContestRule, Flitters::TContestRule::LostPrize);
    EXPECT_EQ(loaded.Individuals, w.Individuals);
    EXPECT_EQ(loaded.NextId, w.NextId);
    // Elapsed is restored from the step that was given to SaveWorld.
    EXPECT_EQ(loaded.Elapsed, 300u);

    // A second run from the same seed but with the default knobs, the only ones a version 1 file
    // can stand for.
    TWorld plain = Stepped(SeededWorld(8, 305, 193, 30, 10), 300);
    json doc = json::parse(Store::WorldText(plain, 300));
    for (const char* name : { "mutation", "health_loss", "offspring_health", "food_amount",
             "contest", "individuals", "next_id" })
        doc.erase(name);
    doc.erase("written_by");
    doc["version"] = 1;
    // Parsed straight from the text; no file is needed for this half of the test.
    TWorld old = Store::ParseWorld(doc.dump()).World;
    // Without individuals in the file the slots are numbered in order from 1, as founders of
    // generation 0. The birth step is worked back from the age: at step 300 an age of 1 gives 300,
    // and an age of 10 gives 291.
    for (std::size_t i = 0; i < old.Individuals.size(); ++i) {
        EXPECT_EQ(old.Individuals[i].Id, i + 1);
        EXPECT_EQ(old.Individuals[i].Generation, 0u);
        EXPECT_EQ(old.Individuals[i].Born, 301u - std::uint64_t(plain.Population[i].Age));
    }
    // One more than the last of the 20 ids just handed out.
    EXPECT_EQ(old.NextId, 21u);
    EXPECT_EQ(old.Mutation, Flitters::DefaultMutation);
    EXPECT_EQ(old.ContestRule, Flitters::TContestRule::Symmetric);
    // The two worlds differ in their ids but must go on alike, which shows that the numbering has
    // no influence on how a population steps.
    for (int k = 0; k < 200; ++k) {
        StepPopulation(old);
        StepPopulation(plain);
    }
    ExpectSameWorldButIndividuals(old, plain, "version 1 after 200 more steps");
}

TEST(WorldFile, NextDrawAfterLoadingIsTheSavedProcesssNextDraw)
{
    TScratchDir scratch;
    // Draws past the first regeneration of the state and into the middle of one.
    for (const int draws : { 0, 1, 623, 624, 625, 10000 }) {
        // A fresh world for each count, so the draws of one round do not add to those of the next.
        TWorld w = SeededWorld(77);
        for (int i = 0; i < draws; ++i)
            (void)w.Random.Real();
        Store::SaveWorld(scratch / "w.json", w, 0);
        TWorld loaded = Store::LoadWorld(scratch / "w.json").World;
        // 700 draws are more than the 624 words of the state, so the comparison runs through at
        // least one regeneration after loading. It stops at the first difference, as the draws
        // after it would mostly differ too and bury the useful message.
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(loaded.Random.Integer(1 << 30), w.Random.Integer(1 << 30))
                << "after " << draws << " draws, draw " << i;
    }
}

TEST(WorldFile, SaveReplacesTheFileWholeAndLeavesNoTemporary)
{
    TScratchDir scratch;
    const std::string path = scratch / "w.json";
    // The old file is there so that the save has something to replace, with a mode that can be
    // recognised afterwards.
    std::ofstream(path) << "old";
    ::chmod(path.c_str(), 0640);
    const TWorld w = SeededWorld(8);
    Store::SaveWorld(path, w, 3);
    EXPECT_EQ(Read(path), Store::WorldText(w, 3));
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the bits for the kind of file and keeps the permission bits with set-user-id,
    // set-group-id and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file's mode is kept";
    // Directory iteration also gives names that start with a dot, so a temporary left beside the
    // world would show up here. The list is taken before the second half of the test adds more
    // files.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch.Path))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "w.json" });

    // Through a symbolic link: the link stays, its target gets the world.
    std::ofstream(scratch / "target.json") << "old";
    // The target is given relative to the link's own directory, so the save has to resolve it
    // there and not against the working directory.
    fs::create_symlink("target.json", scratch / "link.json");
    Store::SaveWorld(scratch / "link.json", w, 4);
    EXPECT_TRUE(fs::is_symlink(scratch / "link.json"));
    // If the save had replaced the link itself, the target would still read "old".
    EXPECT_EQ(Read(scratch / "target.json"), Store::WorldText(w, 4));
}

// Temporary files of a save's own pattern that a killed writer left are removed by the next save
// beside them; one that a writer still holds, a fresh one, another file's and other names stay.
TEST(WorldFile, ASaveRemovesTheStaleTemporariesOfItsOwnPattern)
{
    TScratchDir scratch;
    struct Case {
        const char* name;
        bool old; // written long enough ago to be stale
        bool held; // locked, as a living writer holds it
        bool stays;
    };
    // The pattern is a dot, the world's file name, another dot and six characters. The first four
    // rows fit it and differ in age and lock; the last three miss it by another file's name, by
    // eight characters at the end, and by the absent leading dot.
    const Case cases[] = {
        { ".w.json.Ab12Cd", true, false, false },
        { ".w.json.zzzzzz", true, false, false },
        { ".w.json.Ef34Gh", true, true, true },
        { ".w.json.Ij56Kl", false, false, true },
        { ".other.json.Mn78Op", true, false, true },
        { ".w.json.toolong1", true, false, true },
        { "w.json.Qr90St", true, false, true },
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        const std::string path = scratch.Write(c.name, "partial");
        if (c.old) {
            // Access and modification time are both set to one thousand million seconds after the
            // start of 1970, which is in 2001.
            const timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        // flock belongs to the open file, not to the process, so this lock also stands in the way
        // of the save made below by the same process. The descriptor has to stay open until the
        // results are checked, because closing it gives up the lock.
        if (c.held) {
            held.push_back(::open(path.c_str(), O_RDONLY));
            ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
        }
    }
    Store::SaveWorld(scratch / "w.json", SeededWorld(2), 0);
    // Held files are still locked here; they are closed after the checks.
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(scratch / c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(scratch / "w.json"));
    for (const int fd : held)
        ::close(fd);
}

TEST(WorldFile, FailedSaveNamesTheFileAndLeavesItsPlaceAsItWas)
{
    TScratchDir scratch;
    const TWorld w = SeededWorld(8);
    // An empty directory, so that anything left inside it by the refused save can be noticed at
    // the end.
    fs::create_directory(scratch / "dir");
    struct Case {
        const char* name;
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        { "a directory", scratch / "dir", "it is a directory" },
        { "a missing directory", scratch / "none/w.json",
            "it cannot have a file created beside it" },
        { "a device", "/dev/null", "it is not a regular file" },
        { "a link to nothing", scratch / "broken.json", "it is a broken symbolic link" },
        { "a step past the largest", scratch / "w.json",
            "its step 9223372036854775808 is beyond the largest a saved world holds" },
    };
    // Its target does not exist and must not come into being: a save that followed the link
    // blindly would create nowhere.json.
    fs::create_symlink("nowhere.json", scratch / "broken.json");
    for (const auto& c : cases) {
        try {
            // One row fails because of its step, the others because of their path. The largest
            // step plus one is 9223372036854775808, which still fits an unsigned 64-bit number and
            // so reaches the check unchanged.
            Store::SaveWorld(c.path, w,
                std::string(c.name) == "a step past the largest" ? Store::MaxSavedStep + 1 : 0);
            ADD_FAILURE() << c.name << ": saved";
        } catch (const Store::TWorldFileError& e) {
            // rfind with position 0 can match at the very start and nowhere else, so this asks
            // whether the message begins with the text. What follows the reason is left open.
            EXPECT_EQ(
                std::string(e.what()).rfind("cannot save world \"" + c.path + "\": " + c.why, 0),
                0u)
                << c.name << ": " << e.what();
            // The exception carries the path as the caller gave it.
            EXPECT_EQ(e.Path(), c.path) << c.name;
        }
    }
    // The refusals must leave no trace: nothing in the directory, no missing directory made, no
    // world written for the step too large, nothing created through the broken link.
    EXPECT_TRUE(fs::is_empty(scratch / "dir"));
    EXPECT_FALSE(fs::exists(scratch / "none"));
    EXPECT_FALSE(fs::exists(scratch / "w.json"));
    EXPECT_FALSE(fs::exists(scratch / "nowhere.json"));
}

// A good world's text with 1000001 food items (all on one cell: the count is refused first).
std::string TooManyFood(const std::string& good)
{
    // Nine is the length of the searched text, so `from` is the first character inside the list.
    // The closing quote after food keeps "food_centre" from matching.
    const auto from = good.find("\"food\": [") + 9;
    // The food items hold no arrays, so the first closing bracket is the one that ends the list.
    const auto to = good.find(']', from);
    std::string items = "{\"x\": 0, \"y\": 0, \"amount\": 1}";
    // An item with its comma takes 31 characters, so 40 for each is ample and the string, about 31
    // MB, is not moved while it grows.
    items.reserve(40 * (Store::MaxSlots + 1));
    // One item is there before the loop, which adds MaxSlots more: 1 + 1000000 = 1000001, one
    // above the limit.
    for (std::size_t i = 0; i < Store::MaxSlots; ++i)
        items += ", {\"x\": 0, \"y\": 0, \"amount\": 1}";
    return good.substr(0, from) + items + good.substr(to);
}

// The bad-file table: each damaged file refused with its reason, on one line naming the file.
struct BadCase {
    const char* name;
    // Whether this is set decides which way a row goes. An empty text cannot decide it, since the
    // row for the empty file has an empty text of its own.
    std::function<void(json&)> damage; // applied to a good world's document, or
    std::string text; // the file's whole text when damage is empty
    // Looked for anywhere after the file's name, so a row may give just a part of the message when
    // the rest depends on the world.
    std::string reason; // what the message says after the file's name
};

std::vector<BadCase> BadFiles(const std::string& good)
{
    // Cut in the middle of the document, so the braces and lists still open are never closed.
    const std::string half = good.substr(0, good.size() / 2);
    // Shortest round-trip writes keep the duplicate visible in the text.
    std::string duplicate = good;
    // Position 1 is just after the opening brace. The added value equals the real width, so what
    // is refused is the repetition and not a contradiction. It has to be done in the text, since a
    // parsed object keeps one value for a name.
    duplicate.insert(1, "\"width\": 305, ");
    // A state is written as 624 words and a position. Here the number of words, their range and
    // the position are all in order, so what is left to refuse is that the words are all zero.
    std::string allZero;
    for (int i = 0; i < 624; ++i)
        allZero += "0 ";
    allZero += "624";
    // 2^32, one more than a 32-bit word holds. The other words are 1, so this state is not refused
    // for being all zeros, and a reader that cut the first word down to 32 bits would wrongly
    // accept it.
    std::string tooWide = "4294967296";
    for (int i = 1; i < 624; ++i)
        tooWide += " 1";
    tooWide += " 624";
    return {
        { "not JSON", {}, "hello, world\n", "it is not JSON (a syntax error at line 1, column 1)" },
        { "a syntax error further on", {}, "{\"format\": 1,,}",
            "it is not JSON (a syntax error at line 1, column 14)" },
        { "empty", {}, "", "it is empty" },
        { "truncated", {}, half, "it is truncated (the JSON text ends early)" },
        { "an array", {}, "[1, 2]", "it is not a saved world (not a JSON object)" },
        { "another format", [](json& d) { d["format"] = "aflitters-trace"; }, "",
            "it is not a saved world (no \"format\": \"aflitters-world\")" },
        { "no format", [](json& d) { d.erase("format"); }, "",
            "it is not a saved world (no \"format\": \"aflitters-world\")" },
        { "a newer version", [](json& d) { d["version"] = 3; }, "",
            "it is of version 3, newer than this program reads (2)" },
        { "no written_by", [](json& d) { d.erase("written_by"); }, "",
            "has no member \"written_by\"" },
        { "written_by not a string", [](json& d) { d["written_by"] = 11; }, "",
            "\"written_by\" is not a string" },
        { "written_by in a version 1 file", [](json& d) { d["version"] = 1; }, "",
            "it has a member \"written_by\" that a saved world of version 1 has not" },
        { "a version 1 file with the members of 2", [](json& d) {
                // written_by has to go as well, or the refusal would be about that member. The
                // dumped document has its members in alphabetical order, so "contest" is the first
                // of the version 2 members that the reader meets.
                d["version"] = 1;
                d.erase("written_by");
            },
            "", "has a member \"contest\" that a saved world has not" },
        { "a knob out of range", [](json& d) { d["health_loss"] = -1; }, "",
            "\"health_loss\" is -1, outside 0 to 1000000" },
        { "a mutation above 1", [](json& d) { d["mutation"] = 1.5; }, "",
            "\"mutation\" is 1.5, not a number from 0 to 1" },
        { "an unknown contest rule", [](json& d) { d["contest"] = "fair"; }, "",
            "\"contest\" is not \"symmetric\" or \"lost-prize\"" },
        { "an id twice", [](json& d) { d["individuals"][4]["id"] = d["individuals"][2]["id"]; },
            "", "individuals[2] and individuals[4] have one id " },
        { "an id not below the next",
            [](json& d) { d["individuals"][0]["id"] = d["next_id"].get<int>(); }, "",
            "individuals[0] has the id " },
        { "individuals for fewer flitters", [](json& d) { d["individuals"].erase(3); }, "",
            "\"individuals\" is not a list of one entry for each flitter" },
        { "a parent born after its child",
            [](json& d) {
                // Ids are handed out in order of birth, so a parent whose id is one higher than
                // the child's would have been born after it. Generation 1 suits an individual that
                // has a parent, which leaves the order as the fault.
                d["individuals"][1]["parent"] = d["individuals"][1]["id"].get<int>() + 1;
                d["individuals"][1]["generation"] = 1;
            },
            "", "individuals[1] names a parent or blend parent not born before it" },
        { "a generation without a parent",
            [](json& d) {
                // An id of 0 stands for no parent. Both parents are cleared, so that generation 3
                // is left with nothing to follow from.
                d["individuals"][6]["parent"] = 0;
                d["individuals"][6]["blend_parent"] = 0;
                d["individuals"][6]["generation"] = 3;
            },
            "", "individuals[6] has generation 3 and no parent" },
        { "a generation that does not follow its living parent",
            [](json& d) {
                // Slot 0 is named the parent of slot 5, a generation too deep.
                auto& p = d["individuals"][0];
                // The parent must have the lower id, or the row would be refused for the order of
                // births instead. Ids 40 and 25 in slots 0 and 5 become 25 and 40; swapping them
                // also keeps all ids different. The generation is then set to the parent's plus 2
                // where plus 1 is due.
                auto& c = d["individuals"][5];
                if (p["id"].get<int>() > c["id"].get<int>())
                    std::swap(p["id"], c["id"]);
                c["parent"] = p["id"];
                c["generation"] = p["generation"].get<int>() + 2;
            },
            "", "not its parent's + 1" },
        { "a birth after the step", [](json& d) { d["individuals"][2]["born"] = 31; }, "",
            "individuals[2].born is 31, outside 0 to 30" },
        { "version 0", [](json& d) { d["version"] = 0; }, "",
            "it is of version 0, which this program does not read" },
        { "a missing member", [](json& d) { d.erase("food_gain"); }, "",
            "has no member \"food_gain\"" },
        { "an extra member", [](json& d) { d["colour"] = "red"; }, "",
            "has a member \"colour\" that a saved world has not" },
        { "a missing member of a flitter", [](json& d) { d["flitters"][3].erase("age"); }, "",
            "flitters[3] has no member \"age\"" },
        { "an extra member of a food item", [](json& d) { d["food"][29]["kind"] = 1; }, "",
            "food[29] has a member \"kind\" that a saved world has not" },
        { "a member named twice", {}, duplicate,
            "it names the member \"width\" twice in one object" },
        { "a control character in a member's name", [](json& d) { d["a\nb"] = 1; }, "",
            "has a member \"a\\x0ab\" that a saved world has not" },
        { "a string for a number", [](json& d) { d["width"] = "305"; }, "",
            "\"width\" is not a whole number" },
        { "a real for a whole number", [](json& d) { d["flitters"][0]["health"] = 2.5; }, "",
            "flitters[0].health is not a whole number" },
        { "a string for a trait", [](json& d) { d["flitters"][1]["strength"] = "0.5"; }, "",
            "flitters[1].strength is not a number" },
        { "a slot that is no object", [](json& d) { d["food"][2] = 7; }, "",
            "food[2] is not a JSON object" },
        { "slots that are no array", [](json& d) { d["food"] = json::object(); }, "",
            "\"food\" is not a JSON array" },
        { "a health above 32 bits", [](json& d) { d["flitters"][0]["health"] = 2147483648LL; }, "",
            "flitters[0].health is 2147483648, outside -2147483648 to 2147483647" },
        { "an age below 32 bits", [](json& d) { d["flitters"][0]["age"] = -2147483649LL; }, "",
            "flitters[0].age is -2147483649, outside -2147483648 to 2147483647" },
        { "a food gain of 2^64", {}, "", "" }, // filled in below from the text
        { "a step of 27 digits", {}, "", "" }, // filled in below from the text
        { "a version of 27 digits", {}, "", "" },
        { "a negative step", [](json& d) { d["step"] = -1; }, "",
            "\"step\" is -1, outside 0 to 9223372036854775807" },
        { "a food centre of three",
            [](json& d) {
                // The braces make a JSON array of three numbers, one too many for a pair.
                d["food_centre"] = { 1, 2, 3 };
            },
            "", "\"food_centre\" is not a pair of whole numbers" },
        { "a negative trait", [](json& d) { d["flitters"][4]["food_pull"] = -0.25; }, "",
            "flitters[4].food_pull is -0.25; a trait is not negative" },
        { "a negative zero trait", [](json& d) { d["flitters"][4]["centre_pull"] = -0.0; }, "",
            "flitters[4].centre_pull is -0.0; a trait is not negative" },
        { "an infinite trait", {}, "", "" }, // filled in below from the text
        { "a cell right of the garden", [](json& d) { d["flitters"][0]["x"] = 305; }, "",
            "flitters[0] stands on (305, " },
        { "a cell above the garden", [](json& d) { d["food"][5]["y"] = -1; }, "",
            "food[5] stands on (" },
        { "two slots on one cell",
            [](json& d) {
                // Both coordinates are copied, so the two share a cell that lies inside the
                // garden, and the overlap is the one thing wrong with it.
                d["food"][7]["x"] = d["flitters"][2]["x"];
                d["food"][7]["y"] = d["flitters"][2]["y"];
            },
            "", "flitters[2] and food[7] stand on one cell (" },
        { "a garden of 50 cells",
            [](json& d) {
                // 10 x 5 = 50 is one cell short. The slots keep the places they had in the garden
                // of 305 x 193, yet the expected refusal is the one about the size, so the size
                // has to be judged before the places.
                d["width"] = 10;
                d["height"] = 5;
            },
            "", "its garden of 10 x 5 cells is under the 51-cell minimum" },
        { "a garden of no width", [](json& d) { d["width"] = 0; }, "",
            "its garden of 0 x 193 cells is not at least 1 x 1" },
        { "no food", [](json& d) { d["food"] = json::array(); }, "",
            "\"food\" has 0 entries; this program's worlds have at least 1" },
        { "a state too short", [](json& d) { d["random"] = "1 2 3"; }, "",
            "\"random\" is not a state of the generator" },
        { "a state of zeros", [allZero](json& d) { d["random"] = allZero; }, "",
            "\"random\" is not a state of the generator" },
        { "a state word of 2^32", [tooWide](json& d) { d["random"] = tooWide; }, "",
            "\"random\" is not a state of the generator" },
        { "a state as a number", [](json& d) { d["random"] = 5489; }, "",
            "\"random\" is not a string" },
        { "a garden wider than the runner's", [](json& d) { d["width"] = 10001; }, "",
            "its garden of 10001 x 193 cells is larger than 10000 x 10000" },
        { "a list longer than the runner's", {}, TooManyFood(good),
            "\"food\" has 1000001 entries; this program's worlds have at most 1000000" },
        { "nested too deep", [](json& d) { d["flitters"][0]["x"] = json::array({ 1 }); }, "",
            "it nests deeper than a saved world does" },
    };
}

// Whether the model holds a fixed number of flitters; then a file must hold that many.
template <typename T> constexpr bool Resizable = requires(T t)
{
    // Not run, just tried for whether it compiles: a vector has resize and a std::array has not.
    t.resize(1);
};
// True when the population is of a fixed size; it decides below whether a file with 19 flitters is
// one of the bad ones.
constexpr bool FixedCounts = !Resizable<decltype(TWorld::Population)>;

TEST(WorldFile, BadFilesAreRefusedWithOneLineNamingTheFileAndTheFault)
{
    TScratchDir scratch;
    // Saved at step 30, which is why the row for a birth after the step uses 31 and expects the
    // range 0 to 30.
    TWorld w = Stepped(SeededWorld(21), 30);
    const std::string good = Store::WorldText(w, 30);
    // A copy that may be changed, because the rows with an empty reason get their text and reason
    // in the loop.
    auto cases = BadFiles(good);
    // Index 19 is the last of 20 flitters. With lists that can grow, 19 flitters are no fault of
    // their own, so the row is left out.
    if (FixedCounts)
        cases.push_back({ "19 flitters", [](json& d) { d["flitters"].erase(19); }, "",
            "\"flitters\" has 19 entries; this program's worlds have 20" });
    for (auto& c : cases) {
        // Two rows need the raw text: nlohmann cannot write 2^64 or an infinity.
        if (std::string(c.name) == "a food gain of 2^64") {
            c.text = good;
            // 14 is the length of the text replaced, name, colon, space and the digit 0. The new
            // value is 2^64, one more than the largest unsigned 64-bit number, and the message has
            // to show it in full instead of a wrapped 0.
            c.text.replace(
                c.text.find("\"food_gain\": 0"), 14, "\"food_gain\": 18446744073709551616");
            c.reason = "\"food_gain\" is 18446744073709551616, outside -2147483648 to 2147483647";
        } else if (std::string(c.name) == "a step of 27 digits") {
            c.text = good;
            // The quote after step keeps "step_count" from matching. The number is a 1 with 26
            // zeros, far beyond 64 bits, and the message gives it in the shorter form -1e+26.
            c.text.replace(c.text.find("\"step\": 30"), 10,
                "\"step\": -100000000000000000000000000");
            c.reason = "\"step\" is -1e+26, outside 0 to 9223372036854775807";
        } else if (std::string(c.name) == "a version of 27 digits") {
            c.text = good;
            // Built from the constant, so the search still finds the member when the format's
            // version goes up.
            const std::string version = "\"version\": " + std::to_string(Store::FormatVersion);
            c.text.replace(c.text.find(version), version.size(),
                "\"version\": 100000000000000000000000000");
            c.reason = "it is of version 1e+26, newer than this program "
                       "reads ("
                + std::to_string(Store::FormatVersion) + ")";
        } else if (std::string(c.name) == "an infinite trait") {
            c.text = good;
            // Finds the first flitter's strength; 12 is the length of the searched text, so `at`
            // is where the number starts. Another trait follows it, so there is a comma to mark
            // its end. 1e999 is correct JSON but too large for a double.
            const auto at = c.text.find("\"strength\": ") + 12;
            c.text.replace(at, c.text.find(',', at) - at, "1e999");
            // Ends before the column, which depends on the lengths of the numbers in this world.
            c.reason = "it holds a number beyond the range of a double (at line 1, column ";
        }
        std::string text = c.text;
        // The good text is parsed anew for each row, so the damage of one row does not reach the
        // next.
        if (c.damage) {
            json doc = json::parse(good);
            c.damage(doc);
            text = doc.dump();
        }
        // The same refusal for the plain file and the compressed one.
        for (const bool gzip : { false, true }) {
            // The same two names are written again for each row; the message is compared with the
            // path of the one just loaded.
            const std::string path
                = scratch.Write(gzip ? "bad.json.gz" : "bad.json", gzip ? Gzipped(text) : text);
            try {
                (void)Store::LoadWorld(path);
                ADD_FAILURE() << c.name << ": loaded";
            } catch (const Store::TWorldFileError& e) {
                const std::string message = e.what();
                const std::string head = "cannot load world \"" + path + "\": ";
                EXPECT_EQ(message.rfind(head, 0), 0u) << c.name << ": " << message;
                // The search starts after the head, so a match inside the file's path cannot count
                // as the reason.
                EXPECT_NE(message.find(c.reason, head.size()), std::string::npos)
                    << c.name << ": " << message;
                // One row puts a line break into a member's name. The message has to show it as
                // \x0a, or it would run over two lines.
                EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": " << message;
                EXPECT_EQ(e.Path(), path) << c.name;
            }
        }
        // Read a byte at a time, or in pieces of up to 7 bytes, the text is refused alike.
        Store::TMemorySource whole(text);
        // Read without a file, so the outcome has no path in it and can be compared directly with
        // the readings in pieces.
        const std::string once = Outcome(whole);
        for (const std::size_t most : { 1, 7 }) {
            TPieces pieces(text, most);
            EXPECT_EQ(Outcome(pieces), once) << c.name << " in pieces of up to " << most;
        }
    }
}

TEST(WorldFile, FilesThatCannotBeReadAreRefusedUnread)
{
    TScratchDir scratch;
    const std::string big = scratch / "big.json";
    {
        // One byte is enough to create the file; the next call stretches it to its size.
        std::ofstream(big) << ' ';
    }
    // One byte over the limit. The test below loads a file of exactly the limit, and the two
    // together fix where the border lies.
    fs::resize_file(big, Store::MaxWorldFileBytes + 1); // sparse: nothing is written
    fs::create_directory(scratch / "dir");
    // A pipe with no writer: opening it to read would wait for one for ever.
    ASSERT_EQ(::mkfifo((scratch / "fifo.json").c_str(), 0600), 0);
    // The link shows that the kind of file is judged by what the path leads to, not by the link.
    fs::create_symlink("fifo.json", scratch / "link-to-fifo.json");
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    };
    // A device that gives zeros without end would keep a reader busy for ever, just as the pipe
    // would, so both have to be refused by their kind before any reading.
    const Case cases[] = {
        { "a pipe", scratch / "fifo.json", "it is not a regular file" },
        { "a link to a pipe", scratch / "link-to-fifo.json", "it is not a regular file" },
        { "a device", "/dev/zero", "it is not a regular file" },
        { "a file over the limit", big,
            std::string("it is larger than ") + Store::MaxWorldFileText },
        { "a directory", scratch / "dir", "it is a directory" },
        { "a missing file", scratch / "none.json",
            "it cannot be read: No such file or directory" },
    };
    for (const auto& c : cases) {
        try {
            (void)Store::LoadWorld(c.path);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const Store::TWorldFileError& e) {
            // The whole message is compared here, not just its beginning, as none of these reasons
            // depends on the contents of a file.
            EXPECT_EQ(std::string(e.what()), "cannot load world \"" + c.path + "\": " + c.reason)
                << c.name;
        }
    }
}

TEST(WorldFile, AGoodFileOfExactlyTheLimitIsRead)
{
    // White space pads the document to the limit.
    TScratchDir scratch;
    const TWorld w = SeededWorld(5);
    std::string text = Store::WorldText(w, 0);
    // JSON allows white space after the document, so the padding changes the size and not the
    // meaning. The text has to be shorter than the limit to begin with, or resize would cut it
    // instead.
    text.resize(Store::MaxWorldFileBytes, ' ');
    const std::string path = scratch.Write("w.json", text);
    ExpectSameWorld(Store::LoadWorld(path).World, w, "padded");
}

TEST(WorldFile, CompressedWorldsSaveAndLoadAsPlainOnesAndDamageIsTold)
{
    TScratchDir scratch;
    const TWorld w = Stepped(SeededWorld(31), 50);
    // The .gz ending is what makes the save compress; loading goes by the bytes, as the renamed
    // copy below shows.
    const std::string path = scratch / "w.json.gz";
    Store::SaveWorld(path, w, 50);
    const std::string packed = Read(path);
    // The rest of the test builds on these bytes, so it stops here if they are not gzip data.
    ASSERT_TRUE(Store::LooksGzipped(packed));
    EXPECT_LT(packed.size(), Store::WorldText(w, 50).size() / 2);
    const Store::TSavedWorld loaded = Store::LoadWorld(path);
    EXPECT_EQ(loaded.Step, 50u);
    ExpectSameWorld(loaded.World, w, "compressed");
    EXPECT_EQ(loaded.World.Random.State(), w.Random.State());
    // Told by its bytes, not its name.
    const std::string renamed = scratch.Write("w.json", packed);
    ExpectSameWorld(Store::LoadWorld(renamed).World, w, "compressed, named .json");
    // Two members one after the other, as cat joins them, hold the text of both.
    const std::string text = Store::WorldText(w, 50);
    // The cut at character 1000 falls inside the document, so neither member is a world by itself
    // and the reader has to go on from the first into the second.
    const std::string split = scratch.Write(
        "split.json.gz", Gzipped(text.substr(0, 1000)) + Gzipped(text.substr(1000)));
    ExpectSameWorld(Store::LoadWorld(split).World, w, "two members");

    std::string flipped = packed;
    // The exclusive or with 0x55 turns over four bits, so the byte is sure to change whatever it
    // was. It lies in the middle, in the compressed data and not in the header.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    // Bytes after a complete member that do not start another one count as damage; they are not
    // passed over in silence.
    const Case cases[] = {
        { "cut short", packed.substr(0, packed.size() / 2), "its gzip data ends early" },
        { "a byte changed", flipped, "its gzip data is damaged (" },
        { "junk after it", packed + "junk", "its gzip data is damaged (" },
    };
    for (const auto& c : cases) {
        const std::string bad = scratch.Write("bad.json.gz", c.bytes);
        try {
            (void)Store::LoadWorld(bad);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const Store::TWorldFileError& e) {
            const std::string head = "cannot load world \"" + bad + "\": ";
            // The reasons that end in an open bracket leave the detail after it unchecked.
            EXPECT_EQ(std::string(e.what()).rfind(head + c.reason, 0), 0u)
                << c.name << ": " << e.what();
        }
    }
}

// The largest world the runner makes: every slot, in the largest garden.
TWorld LargestWorld()
{
    // Room for a million flitters and a million food items, the most a saved world may have.
    TWorld w(Store::MaxSlots, Store::MaxSlots);
    w.FieldWidth = w.FieldHeight = Store::MaxSide;
    w.Random.Seed(99);
    // Counts cells row by row and is carried on from the flitters to the food, so no two slots
    // share a cell. The last slot is at cell 7 * 1999999 = 13999993, well inside the 10000 x 10000
    // garden and the range of 32 bits.
    std::int32_t cell = 0;
    for (TFlitter& f : w.Population) {
        // The column is the remainder and the row the quotient: cell 10003 is (3, 1). The extreme
        // values have many digits, which makes the file long as well as the lists.
        f = { .X = cell % Store::MaxSide,
            .Y = cell / Store::MaxSide,
            .Health = -2147483647 - 1,
            .Age = 2147483647,
            .Strength = 0.1234567890123456,
            .CentrePull = 1.7976931348623157e308,
            .FoodPull = 2.2250738585072014e-308 };
        cell += 7;
    }
    for (TFood& food : w.Food) {
        food = { cell % Store::MaxSide, cell / Store::MaxSide, -2147483647 - 1 };
        cell += 7;
    }
    return w;
}

TEST(WorldFile, TheLargestWorldSavesAndLoadsBack)
{
    TScratchDir scratch;
    const TWorld w = LargestWorld();
    for (const char* name : { "big.json", "big.json.gz" }) {
        const std::string path = scratch / name;
        // The largest step that can be saved; one more is refused in the test of failed saves.
        Store::SaveWorld(path, w, 9223372036854775807u);
        // The size limit has to leave room for this world, or the program could write a file that
        // it then refuses to load.
        EXPECT_LE(fs::file_size(path), Store::MaxWorldFileBytes) << name;
        const Store::TSavedWorld loaded = Store::LoadWorld(path);
        EXPECT_EQ(loaded.Step, 9223372036854775807u) << name;
        // Checked first, and ending the test on a mismatch, so that a wrong count is reported as
        // such and not as two huge texts that differ.
        ASSERT_EQ(loaded.World.Population.size(), Store::MaxSlots) << name;
        ASSERT_EQ(loaded.World.Food.size(), Store::MaxSlots) << name;
        EXPECT_EQ(Store::WorldText(loaded.World, loaded.Step), Store::WorldText(w, loaded.Step))
            << name;
        // Removed before the next round, so the scratch directory does not have to hold both large
        // files at once.
        fs::remove(path);
    }
}

TEST(WorldReader, AWorldReadInPiecesOfAnySizeIsTheWholeTextsWorld)
{
    const TWorld w = Stepped(SeededWorld(44, 40, 30), 120);
    const std::string text = Store::WorldText(w, 120);
    // Short pieces cut names, numbers and literals at all sorts of places, so the reader has to
    // carry an unfinished token over to the next piece. With 1 it is fed one byte at a time.
    for (const std::size_t most : { 1, 2, 3, 5, 64 }) {
        TPieces pieces(text, most);
        // Writing the world that was read gives back the very text it came from, so a lost digit
        // would show as well as a refusal.
        EXPECT_EQ(Outcome(pieces), text) << "pieces of up to " << most;
    }
}

TEST(WorldReader, AnyLayoutOfTheSameDocumentReadsTheSameWorld)
{
    // Members in another order, white space and line breaks, escapes in strings: what a tool
    // that rewrites the document may make of it.
    const TWorld w = Stepped(SeededWorld(45), 60);
    const std::string text = Store::WorldText(w, 60);
    const json doc = json::parse(text);
    std::string escaped = doc.dump(2);
    escaped.replace(escaped.find("\"aflitters-world\""), 17, "\"aflitters-\\u0077orld\"");
    // In turn: compact, indented by two, line breaks without indentation and with non-ASCII
    // characters escaped, and the version with the escape. The dumps order members by name, unlike
    // the program's own text.
    for (const std::string& layout : { doc.dump(), doc.dump(2), doc.dump(0, ' ', true), escaped }) {
        Store::TMemorySource source(layout);
        // The expected text is in the program's own layout, since the world is written anew after
        // reading.
        EXPECT_EQ(Outcome(source), text) << layout.substr(0, 60);
    }
}

TEST(WorldFile, RunningOutOfMemoryWhileLoadingIsTold)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    TScratchDir scratch;
    // Much larger than the 4 MB that the child is allowed to add, yet below the limits on slots,
    // so memory is the one thing that can fail.
    TWorld w(400000, 400000);
    w.FieldWidth = w.FieldHeight = 1000;
    // Flitters fill rows 0 to 399, a thousand in each: number 1234 stands at (234, 1).
    for (std::size_t i = 0; i < w.Population.size(); ++i)
        w.Population[i] = { .X = int(i % 1000), .Y = int(i / 1000), .Health = 1, .Age = 1 };
    // The food starts at row 400 and ends at (999, 799), so it shares no cell with a flitter.
    for (std::size_t i = 0; i < w.Food.size(); ++i)
        w.Food[i] = { int(i % 1000), int(400 + i / 1000), 1 };
    const std::string path = scratch / "w.json";
    // Saved before the fork and without any limit, so the child has nothing to do but load.
    Store::SaveWorld(path, w, 0);
    // In a child whose address space leaves room for a few megabytes more than it has, but not
    // for the world's 20 MB: the load is refused with the message, and the child goes on.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves by _exit and reports through its exit code, so the exit handlers and
    // destructors copied from the parent do not run a second time.
    if (pid == 0) {
        rlimit limit {};
        // The first number in this file of Linux is the size of the process's address space in
        // pages.
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        // Pages times the page size gives bytes, and 4 << 20 adds 4194304 more. The limit is
        // measured from the present size because a fixed one might already be exceeded or leave
        // too much room.
        limit.rlim_cur = limit.rlim_max
            = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        int code = 3;
        try {
            (void)Store::LoadWorld(path);
            code = 1;
        } catch (const Store::TWorldMemoryError& e) {
            // 0 means the expected exception with exactly the expected message, 2 the right
            // exception with another message.
            code = std::string(e.what()) == "out of memory loading \"" + path + "\"" ? 0 : 2;
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Has to come before the exit code is read, which has a meaning only for a child that ended by
    // itself. A crash for lack of memory would show here as a signal.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loaded, 2: another message, 3 or 4: another exception";
#endif
}

} // namespace

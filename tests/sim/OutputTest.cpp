// --output under the kernel's rules: opened as the shell's > would open it, the rows put in
// place by a rename or, where that is refused, written into the opened file, and never lost;
// "-" and /dev/stdout as stdout; names up to the longest a directory takes.
#include "OutputFile.h"
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> Sweep
    = { "--seed", "12", "--runs", "4", "--steps", "30", "--summary" };

// Users other than root for the tests of permissions, which root would pass through.
constexpr uid_t Runner = 54321;
constexpr uid_t Other = 54322;

struct TFinished {
    int Status;
    std::string Err;
};

TFinished RunAs(
    uid_t user, const std::vector<std::string>& args, std::vector<std::string> environment = {})
{
    TSpawn how;
    how.Err = TSpawn::Pipe;
    how.User = user;
    how.Environment = std::move(environment);
    const TChild child = Spawn(args, how);
    EXPECT_GT(child.Pid, 0);
    const std::string err = ReadAll(child.Err);
    return { Wait(child.Pid), err };
}

void Own(const std::string& path, uid_t user, mode_t mode)
{
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

uid_t OwnerOf(const std::string& path)
{
    struct stat info { };
    ::stat(path.c_str(), &info);
    return info.st_uid;
}

TEST(Output, DashAndDevStdoutAreStdout)
{
    const Result plain = RunSim(Sweep);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const char* name : { "-", "/dev/stdout" }) {
        const Result r = RunSim(With(Sweep, { "--output", name }));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << name;
    }
    EXPECT_FALSE(fs::exists("-"));
    // A process whose stdout is a pipe: /dev/stdout is that pipe, not a file to replace.
    TSpawn how;
    how.Out = TSpawn::Pipe;
    const TChild child = Spawn(With(Sweep, { "--output", "/dev/stdout" }), how);
    ASSERT_GT(child.Pid, 0);
    EXPECT_EQ(ReadAll(child.Out), plain.out);
    EXPECT_EQ(Wait(child.Pid), 0);
}

// The temporary file's name is shortened where the target's name leaves it no room.
TEST(Output, NamesUpToTheLongestADirectoryTakesAreWritten)
{
    const Result plain = RunSim(Sweep);
    for (const std::size_t length : { 1u, 247u, 248u, 250u, 254u, 255u }) {
        TTempDir dir;
        const std::string name(length, 'n');
        const Result r = RunSim(With(Sweep, { "--output", dir / name }));
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_EQ(ReadFile(dir / name), plain.out) << length;
        EXPECT_EQ(dir.Names(), std::set<std::string> { name }) << length;
    }
}

// What the user could not open for writing is refused before anything runs and left as it was,
// even where its directory would let a rename replace it.
TEST(Output, AFileTheUserCannotOpenForWritingIsRefusedNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the runner as another user";
    struct Case {
        const char* name;
        bool throughLink;
    };
    for (const Case c : { Case { "a read-only file", false }, Case { "a link to one", true } }) {
        TTempDir dir, elsewhere;
        Own(dir.Path, 0, 0777);
        Own(elsewhere.Path, 0, 0777);
        const std::string target = (c.throughLink ? elsewhere : dir) / "out.csv";
        WriteFile(target, "old\n");
        Own(target, 0, 0644);
        if (c.throughLink)
            fs::create_symlink(target, dir / "out.csv");
        const TFinished r = RunAs(Runner, With(Sweep, { "--output", dir / "out.csv" }));
        EXPECT_EQ(r.Status, 2) << c.name;
        EXPECT_NE(r.Err.find("--output"), std::string::npos) << c.name << ": " << r.Err;
        EXPECT_NE(r.Err.find("Permission denied"), std::string::npos) << c.name << ": " << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(ReadFile(target), "old\n") << c.name;
        EXPECT_EQ(dir.Names(), std::set<std::string> { "out.csv" }) << c.name;
        EXPECT_EQ(elsewhere.Names().size(), c.throughLink ? 1u : 0u) << c.name;
    }
}

// In a sticky world-writable directory the kernel keeps a user from following another user's
// link: the runner is refused as the shell would be.
TEST(Output, AProtectedLinkIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the runner as another user";
    if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_symlinks is off on this machine";
    TTempDir shared, elsewhere;
    Own(shared.Path, 0, 01777);
    Own(elsewhere.Path, 0, 0777);
    const std::string target = elsewhere / "victim.csv";
    WriteFile(target, "old\n");
    Own(target, Runner, 0666);
    fs::create_symlink(target, shared / "out.csv");
    Own(shared / "out.csv", Other, 0);
    const TFinished r = RunAs(Runner, With(Sweep, { "--output", shared / "out.csv" }));
    EXPECT_EQ(r.Status, 2) << r.Err;
    EXPECT_EQ(ReadFile(target), "old\n");
    EXPECT_EQ(shared.Names(), std::set<std::string> { "out.csv" });
}

// Where the rows cannot be renamed into place, they are written into the file opened at the
// start: another user's file in a sticky directory, or a directory that takes no new file.
TEST(Output, WhereTheRenameIsRefusedTheRowsGoIntoTheOpenedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the runner as another user";
    const std::string rows = RunSim(Sweep).out;
    struct Case {
        const char* name;
        mode_t dirMode;
        uid_t fileOwner;
    };
    for (const Case c : { Case { "a sticky directory, another user's file", 01777, Other },
             Case { "a directory the user cannot write", 0755, 0 } }) {
        TTempDir dir, scratch;
        Own(dir.Path, 0, c.dirMode);
        Own(scratch.Path, 0, 0777);
        WriteFile(dir / "out.csv", "old rows that are longer than the new ones would be\n");
        Own(dir / "out.csv", c.fileOwner, 0666);
        const TFinished r = RunAs(Runner, With(Sweep, { "--output", dir / "out.csv" }),
            { "TMPDIR=" + scratch.Path.string() });
        EXPECT_EQ(r.Status, 0) << c.name << ": " << r.Err;
        EXPECT_EQ(r.Err, "") << c.name;
        EXPECT_EQ(ReadFile(dir / "out.csv"), rows) << c.name;
        EXPECT_EQ(OwnerOf(dir / "out.csv"), c.fileOwner) << c.name;
        EXPECT_EQ(dir.Names(), std::set<std::string> { "out.csv" }) << c.name;
        EXPECT_TRUE(scratch.Names().empty()) << c.name;
    }
}

// When the rows can be put neither in place nor into the file, the temporary file is kept and
// named: a finished sweep's rows are never removed.
TEST(Output, RowsThatCannotBePutInPlaceAreKeptAndNamed)
{
    for (const bool existed : { false, true }) {
        TTempDir dir;
        const std::string path = dir / "out.csv";
        if (existed)
            WriteFile(path, "old\n");
        std::string temporary;
        {
            Store::TOutputFile file(path);
            temporary = file.TemporaryPath();
            ASSERT_EQ(::write(file.Fd(), "rows\n", 5), 5);
            // Meanwhile the name became a directory: nothing can be renamed over it, and the
            // file opened at the start is no longer there to be written.
            fs::remove(path);
            fs::create_directory(path);
            try {
                file.Commit();
                ADD_FAILURE() << "committed over a directory";
            } catch (const Store::TOutputFileError& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("kept in \"" + temporary + "\""), std::string::npos)
                    << message;
                EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            }
        }
        EXPECT_EQ(ReadFile(temporary), "rows\n") << existed;
        EXPECT_TRUE(fs::is_directory(path)) << existed;
    }
}

} // namespace

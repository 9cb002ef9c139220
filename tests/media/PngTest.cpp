// PNG files read back by Qt's decoder, and the failures of writing them.
#include "MediaError.h"
#include "Png.h"
#include "ScratchDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Media;

namespace {

// A frame whose every pixel differs: red x * 7, green y * 11, blue x + y.
Render::TFrame Gradient(int width, int height)
{
    Render::TFrame frame(width, height);
    Render::TPixelsRef ref = frame.Ref();
    // The casts keep the low eight bits: at x = 37 red is 259, stored as 3. As 7 and 11 are odd,
    // red runs through 256 columns and green through 256 rows before repeating.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ref.Row(y)[x] = Render::Rgb(std::uint8_t(x * 7), std::uint8_t(y * 11),
                std::uint8_t(x + y));
    return frame;
}

} // namespace

TEST(Png, QtReadsBackEveryPixel)
{
    const TScratchDir dir;
    for (const auto& [w, h] : { std::pair { 1, 1 }, { 37, 5 }, { 300, 200 } }) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // The path is the same for every size, so the second and third pictures also replace an
        // existing file.
        const std::string path = dir / "picture.png";
        WritePng(path, Gradient(w, h));
        QImage image;
        // Loading and size are asserted, not just expected, since the loops below read pixels by
        // the size that was asked for.
        ASSERT_TRUE(image.load(QString::fromStdString(path), "PNG"));
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        EXPECT_FALSE(image.hasAlphaChannel());
        // Mismatches are counted and checked once, so a broken 300 x 200 picture gives one failure
        // instead of up to 60000. The expected colour repeats the formula of Gradient, and the two
        // must change together.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += image.pixel(x, y) != QColor(x * 7 % 256, y * 11 % 256, (x + y) % 256).rgb();
        EXPECT_EQ(wrong, 0);
    }
    // Only the picture is left: no temporary file beside it.
    EXPECT_EQ(dir.Names(), std::set<std::string> { "picture.png" });
}

TEST(Png, FailuresSayWhyAndLeaveNothingHalfWritten)
{
    const TScratchDir dir;
    const std::string old = dir.Write("old.png", "the old picture");
    std::filesystem::create_directory(dir / "folder");
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } cases[] = {
        { "a missing folder", dir / "missing/picture.png", "cannot have a file created" },
        { "a folder", dir / "folder", "is a directory" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WritePng(c.path, Gradient(4, 4));
            ADD_FAILURE() << "written";
        } catch (const TMediaError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // The message has to name the file as well as the reason.
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    // A frame made without a size is refused even where the target exists, and the listing below
    // shows that no extra file stays behind.
    EXPECT_THROW(WritePng(old, Render::TFrame()), TMediaError);
    EXPECT_EQ(dir.Names(), (std::set<std::string> { "folder", "old.png" }));
}

TEST(Png, AFullDiskIsReported)
{
    // On Linux each write to this device fails with ENOSPC, which gives a full disk without
    // filling one.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full here";
    try {
        // The last argument goes into the message as it stands, so the caller supplies the quotes.
        WriteAll(fd, EncodePng(Gradient(8, 8)), "\"pictures/frame.png\"");
        ADD_FAILURE() << "written";
    } catch (const TMediaError& e) {
        EXPECT_STREQ(e.what(), "cannot write \"pictures/frame.png\": No space left on device");
    }
    ::close(fd);
}

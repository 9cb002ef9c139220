/*
 * Draws a world into a numpy array, describes the matching legend and records a world to video as
 * it steps. Image, Legend and Video turn their arguments into one Media::TPicture through
 * PictureOf, which refuses bad ones before drawing starts. Drawing runs with the interpreter's
 * lock released and a TBusyWhile held on the world, so Python objects are made beforehand. Video
 * alternates drawing with Step and passes its frames to a Media::TVideo, which has to be finished
 * at the end. The two Bind functions attach these to the World class and the module.
 */
#include "Image.h"

#include "Args.h"
#include "ColourMap.h"
#include "ColourName.h"
#include "Legend.h"
#include "MediaError.h"
#include "Picture.h"
#include "Suggest.h"
#include "Video.h"
#include "WorldFile.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;

namespace PyFlitters {

namespace {

    // A colouring's name as Python writes it: "food_pull".
    std::string PythonName(Render::TColourBy by)
    {
        std::string name = Media::ColourByOption(by);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    }

    // The message and the suggestion are built from Render::ColourByChoices, so a choice added
    // there shows up in the refusal without a change here. A value that is not a str is a
    // TypeError, an unknown name a ValueError.
    Render::TColouring Colouring(py::handle colour)
    {
        std::vector<std::string> names;
        names.reserve(Render::ColourByChoices.size());
        for (const Render::TColourBy by : Render::ColourByChoices)
            names.push_back(PythonName(by));
        std::string listed;
        for (const auto& name : names)
            listed += (listed.empty() ? "" : ", ") + name;
        const std::string takes = "colour takes one of " + listed;
        if (!PyUnicode_Check(colour.ptr()))
            throw py::type_error(takes + ", not " + KindOf(colour) + " " + Shown(colour));
        const std::string name = colour.cast<std::string>();
        if (const auto by = Media::ColourByFromName(name))
            return { *by, false };
        std::string why = takes + ", not " + Shown(colour);
        const std::vector<std::string_view> candidates(names.begin(), names.end());
        if (const auto close = Engine::ClosestName(name, candidates))
            why += " (did you mean '" + names[*close] + "'?)";
        throw py::value_error(why);
    }

    std::optional<int> Side(py::handle value, const char* name)
    {
        // None stays empty so that Media::PictureSize can work the side out.
        if (value.is_none())
            return std::nullopt;
        return static_cast<int>(WholeNumber(value, name, 1, Media::MaxPictureSide));
    }

    // None, or (x, y, width, height) in cells, wholly inside the garden.
    std::optional<Media::TRegion> Region(const Flitters::TWorld& world, py::handle region)
    {
        if (region.is_none())
            return std::nullopt;
        const std::string takes = "region takes None or (x, y, width, height) in cells";
        // A str of four characters would pass the length test, so text is ruled out first.
        if (!PySequence_Check(region.ptr()) || PyUnicode_Check(region.ptr())
            || py::len(region) != 4)
            throw py::type_error(takes + ", not " + Shown(region));
        const py::sequence items = py::reinterpret_borrow<py::sequence>(region);
        // With the largest finite double as the bound, RealNumber refuses infinities and NaN, and
        // the comparisons below meet finite items alone.
        const double big = std::numeric_limits<double>::max();
        Media::TRegion r;
        r.X = RealNumber(items[0], "region's x", -big, big);
        r.Y = RealNumber(items[1], "region's y", -big, big);
        r.Width = RealNumber(items[2], "region's width", 0.0, big);
        r.Height = RealNumber(items[3], "region's height", 0.0, big);
        // RealNumber lets a size of 0 through, so an empty region is refused here.
        if (!(r.Width > 0.0) || !(r.Height > 0.0))
            throw py::value_error("region " + Shown(region) + " has no width or no height");
        // Touching the garden's edge is allowed: in a garden 100 wide, x 90 with width 10 ends at
        // 100 and passes, while x 95 with width 10 ends at 105 and is refused.
        if (r.X < 0.0 || r.Y < 0.0 || r.X + r.Width > double(world.FieldWidth)
            || r.Y + r.Height > double(world.FieldHeight))
            throw py::value_error("region " + Shown(region) + " reaches outside the garden of "
                + std::to_string(world.FieldWidth) + " x " + std::to_string(world.FieldHeight)
                + " cells: x and y from 0, x + width and y + height at most the garden's");
        return r;
    }

    Media::TPicture PictureOf(const TPyWorld& w, py::handle width, py::handle height,
        py::handle colour, py::handle region)
    {
        // Comes before the first look at the world, which another thread may be drawing with the
        // interpreter's lock released.
        w.CheckIdle();
        Media::TPicture picture;
        const std::optional<int> wide = Side(width, "width");
        const std::optional<int> high = Side(height, "height");
        picture.Colouring = Colouring(colour);
        picture.Region = Region(w.World, region);
        try {
            // The region must be set before this call, as the size is worked out from it. A
            // TMediaError here is about the arguments, hence the ValueError.
            const Media::TSize size = Media::PictureSize(w.World, wide, high, picture.Region);
            picture.Width = size.Width;
            picture.Height = size.Height;
        } catch (const Media::TMediaError& e) {
            throw py::value_error(e.what());
        }
        return picture;
    }

    py::array_t<std::uint8_t> Image(
        TPyWorld& w, py::handle width, py::handle height, py::handle colour, py::handle region)
    {
        const Media::TPicture picture = PictureOf(w, width, height, colour, region);
        // Height comes first because numpy's order here is rows, columns, channels. The array and
        // its pointer are obtained under the lock, so the block below writes to plain memory.
        py::array_t<std::uint8_t> out(
            { py::ssize_t(picture.Height), py::ssize_t(picture.Width), py::ssize_t(3) });
        std::uint8_t* bytes = out.mutable_data();
        {
            // The order of these two matters: locals are destroyed in reverse, so busy is both set
            // up and let go with the lock held. Swapped, its constructor and destructor would run
            // without it.
            const TBusyWhile busy(w);
            const py::gil_scoped_release unlocked;
            const Render::TFrame frame = Media::DrawPicture(w.World, picture);
            const std::vector<std::uint8_t> rgb = Media::RgbBytes(frame);
            // Copies as many bytes as RgbBytes made, so that must be height x width x 3, the
            // array's size.
            std::memcpy(bytes, rgb.data(), rgb.size());
        }
        return out;
    }

    // Goes through PictureOf as Image does, so both refuse the same arguments and agree on size,
    // region and colouring. The scale comes from the world as it is now; no picture is drawn.
    py::dict Legend(const TPyWorld& w, py::handle width, py::handle height, py::handle colour,
        py::handle region)
    {
        const Media::TPicture picture = PictureOf(w, width, height, colour, region);
        const Render::TLegend legend
            = Render::MakeLegend(picture.Colouring, Render::ScaleFor(w.World, picture.Colouring));
        py::list ticks, swatches;
        for (const auto& tick : legend.Ticks)
            ticks.append(py::make_tuple(tick.Position, tick.Text));
        for (const auto& swatch : legend.Swatches)
            swatches.append(
                py::make_tuple(py::make_tuple(Render::RedOf(swatch.Colour),
                                   Render::GreenOf(swatch.Colour), Render::BlueOf(swatch.Colour)),
                    swatch.Text));
        const Render::TView view = Media::PictureView(w.World, picture);
        py::dict out;
        out["title"] = legend.Title;
        out["bar"] = legend.Bar;
        out["low"] = legend.Scale.Low;
        out["high"] = legend.Scale.High;
        out["ticks"] = ticks;
        out["swatches"] = swatches;
        out["view"] = py::make_tuple(view.OriginX, view.OriginY, view.Scale);
        return out;
    }

    // Raises the Python exception of a picture or video that cannot be made: type, message.
    [[noreturn]] void Raise(PyObject* type, const Media::TMediaError& e)
    {
        // error_already_set takes over the exception set here, so the interpreter's lock must be
        // held.
        PyErr_SetString(type, e.what());
        throw py::error_already_set();
    }

    // What a video's arguments say without a world, checked before one is set up: the file's
    // name and format, the steps, every, colouring, sides given, frame rate, and ffmpeg's file.
    struct TVideoArguments {
        std::string Name;
        std::uint64_t Steps = 0;
        std::uint64_t Every = 1;
        Media::TVideoSettings Settings;
        std::string Ffmpeg;
    };

    TVideoArguments VideoArguments(py::handle path, py::handle steps, py::handle every,
        py::handle colour, py::handle width, py::handle height, py::handle rate)
    {
        TVideoArguments a;
        a.Name = PathOf(path);
        const auto most = std::numeric_limits<std::int64_t>::max();
        a.Steps = static_cast<std::uint64_t>(WholeNumber(steps, "steps", 0, most));
        a.Every = static_cast<std::uint64_t>(WholeNumber(every, "every", 1, most));
        // Called for its refusal alone; PictureOf reads the colour again for the picture.
        Colouring(colour);
        // The sides not given follow the garden; any even size stands in for them here.
        a.Settings.Width = Media::EvenSide(Side(width, "width").value_or(2));
        a.Settings.Height = Media::EvenSide(Side(height, "height").value_or(2));
        a.Settings.FrameRate
            = static_cast<int>(WholeNumber(rate, "frame_rate", 1, Media::MaxFrameRate));
        try {
            Media::CheckVideo(a.Name, a.Settings);
        } catch (const Media::TMediaError& e) {
            throw py::value_error(e.what());
        }
        try {
            // Looked for last, so that a bad argument is reported ahead of a missing ffmpeg.
            a.Ffmpeg = Media::FindFfmpeg();
        } catch (const Media::TMediaError& e) {
            Raise(PyExc_RuntimeError, e);
        }
        return a;
    }

    // Records the world to a video at path: a frame now and after every every-th of steps
    // steps, each frame as image() draws it (at an even size). Returns the frames written.
    std::uint64_t Video(TPyWorld& w, py::handle path, py::handle steps, py::handle every,
        py::handle colour, py::handle width, py::handle height, py::handle region, py::handle rate)
    {
        TVideoArguments a = VideoArguments(path, steps, every, colour, width, height, rate);
        Media::TPicture picture = PictureOf(w, width, height, colour, region);
        Media::TVideoSettings& settings = a.Settings;
        // Replaces the sides that VideoArguments filled in with the real ones made even. The
        // picture takes the same sides, so that the frames match the size the video is opened
        // with.
        settings.Width = Media::EvenSide(picture.Width);
        settings.Height = Media::EvenSide(picture.Height);
        picture.Width = settings.Width;
        picture.Height = settings.Height;
        const std::string& name = a.Name;
        const std::string& ffmpeg = a.Ffmpeg;
        const std::uint64_t left = a.Steps;
        const std::uint64_t apart = a.Every;
        // Comparing by subtraction avoids a sum that could overflow, but counts on w.Steps being
        // at most Store::MaxSavedStep.
        if (left > Store::MaxSavedStep - w.Steps)
            throw py::value_error(std::to_string(left) + " steps from step "
                + std::to_string(w.Steps) + " would pass the largest step, "
                + std::to_string(Store::MaxSavedStep));
        // Empty at first so that the video can be opened inside the try with the lock released,
        // yet still give its frame count after it.
        std::optional<Media::TVideo> video;
        Render::TRenderer renderer;
        Render::TFrame frame;
        const auto add = [&] {
            const TBusyWhile busy(w);
            const py::gil_scoped_release unlocked;
            Media::DrawPicture(renderer, w.World, picture, frame);
            video->Add(frame);
        };
        try {
            {
                const py::gil_scoped_release unlocked;
                video.emplace(name, settings, ffmpeg);
            }
            // The starting state is a frame too, so 0 steps still give a video of one frame.
            add();
            for (std::uint64_t done = 0; done < left;) {
                // The last batch may be short and then adds no frame: 10 steps with every 4 run as
                // 4, 4 and 2, giving frames at the start, after 4 and after 8.
                const std::uint64_t n = std::min(apart, left - done);
                Step(w, py::int_(n));
                done += n;
                if (n == apart)
                    add();
                // Lets Ctrl+C stop the recording between batches; the exception leaves the loop
                // without reaching Finish.
                if (PyErr_CheckSignals() != 0)
                    throw py::error_already_set();
            }
            // Finish stays inside the try so that its failure becomes an OSError, like a failure
            // to add a frame.
            const py::gil_scoped_release unlocked;
            video->Finish();
        } catch (const Media::TMediaError& e) {
            // Leaving the try has already destroyed the gil_scoped_release objects, so the lock
            // that Raise needs is held again.
            Raise(PyExc_OSError, e);
        }
        return video->Frames();
    }

} // namespace

void BindImage(py::class_<TPyWorld>& world)
{
    // The text below gives the side limit and the colour names by hand, so it has to be changed
    // along with Media::MaxPictureSide and Render::ColourByChoices.
    world.def("image", &Image, py::arg("width") = py::none(), py::arg("height") = py::none(),
        py::arg("colour") = "kind", py::arg("region") = py::none(),
        "The garden as a picture: a numpy array of uint8, height x width x 3 (red, green,\n"
        "blue), the very picture ``aflitters-sim --frames`` writes for this world.\n\n"
        "width and height are in pixels, 1 to 10000; with neither, one pixel per cell; with\n"
        "one, the other follows the garden's shape. The garden (or the region) is drawn as\n"
        "large as fits and centred; pixels beyond the garden's edges are dark grey. colour is\n"
        "what the flitters are coloured by: \"kind\" (the window's colours: yellow flitters,\n"
        "red when young, green food in a blue rim), or a value on the colour map: \"health\",\n"
        "\"age\", \"strength\", \"food_pull\", \"centre_pull\", \"generation\" (food then grey).\n"
        "region is None (the whole garden) or (x, y, width, height) in cells, inside the\n"
        "garden. Bad arguments raise TypeError or ValueError before anything is drawn. The\n"
        "interpreter's lock is released while the picture is drawn.");
    world.def("_legend", &Legend, py::arg("width") = py::none(), py::arg("height") = py::none(),
        py::arg("colour") = "kind", py::arg("region") = py::none(),
        "What the legend of image() with the same arguments shows (for aflitters.plot.garden):\n"
        "title, bar (whether the colour map is used), low and high (its scale), ticks\n"
        "(place 0 to 1 along the map, text), swatches ((red, green, blue), text) and view\n"
        "(the garden point at the picture's top-left corner, pixels per cell).");
}

void BindVideo(py::module_& m)
{
    const auto& map = Render::ColourMap();
    py::array_t<std::uint8_t> colours({ py::ssize_t(map.size()), py::ssize_t(3) });
    // This access skips index checks and needs a writable array, so it is taken before setflags
    // below.
    auto at = colours.mutable_unchecked<2>();
    for (std::size_t i = 0; i < map.size(); ++i) {
        at(py::ssize_t(i), 0) = Render::RedOf(map[i]);
        at(py::ssize_t(i), 1) = Render::GreenOf(map[i]);
        at(py::ssize_t(i), 2) = Render::BlueOf(map[i]);
    }
    // The first argument of setflags is write, so the array becomes read-only: one copy is shared
    // by whoever reads COLOUR_MAP.
    colours.attr("setflags")(false);
    m.attr("COLOUR_MAP") = colours;
    // No argument has a default here, unlike image, so the Python layer must pass each one, with
    // None for a side or region not given.
    m.def("video", &Video, py::arg("world"), py::arg("path"), py::arg("steps"), py::arg("every"),
        py::arg("colour"), py::arg("width"), py::arg("height"), py::arg("region"),
        py::arg("frame_rate"),
        "Records the world's next steps to a video at path through ffmpeg (for\n"
        "aflitters.video); returns the frames written.");
    // The checked values are dropped and video checks them again. region is not among the
    // arguments, since judging it takes a garden.
    m.def(
        "check_video",
        [](py::handle path, py::handle steps, py::handle every, py::handle colour, py::handle width,
            py::handle height,
            py::handle rate) { VideoArguments(path, steps, every, colour, width, height, rate); },
        py::arg("path"), py::arg("steps"), py::arg("every"), py::arg("colour"), py::arg("width"),
        py::arg("height"), py::arg("frame_rate"),
        "Refuses, as video would, the arguments that need no world to check: before one is\n"
        "set up.");
}

} // namespace PyFlitters

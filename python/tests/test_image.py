"""World.image draws the garden as the runner's frames show it, and plot.garden shows it with
its legend; worked by hand on tiny worlds."""
import numpy as np
import pytest

import aflitters
from aflitters import plot

BLACK, YELLOW, RED, GREEN, GREY = (0, 0, 0), (255, 255, 0), (255, 0, 0), (0, 128, 0), \
    (128, 128, 128)
OUTSIDE = (48, 48, 48)


def tiny():
    """A garden of 4 x 3 cells: a grown flitter at (0, 0) with health 150, a young one (age
    2) at (3, 2) with health -25, food at (1, 1)."""
    world = aflitters.World(seed=1, width=4, height=3, flitters=2, food=1)
    world.set_flitters([(0, 0, 150, 10, 0.25, 0.5, 0.75), (3, 2, -25, 2, 1.0, 0.0, 0.5)])
    world.set_food([(1, 1, 20)])
    return world


def picture(*rows):
    return np.array(rows, dtype=np.uint8)


def test_image_of_a_tiny_world_pixel_by_pixel():
    world = tiny()
    image = world.image()
    assert image.dtype == np.uint8 and image.shape == (3, 4, 3)
    # One pixel per cell: too small for a rim, so each figure is its inside colour.
    np.testing.assert_array_equal(image, picture(
        [YELLOW, BLACK, BLACK, BLACK],
        [BLACK, GREEN, BLACK, BLACK],
        [BLACK, BLACK, BLACK, RED]))


def test_image_coloured_by_a_value_places_flitters_on_the_colour_map():
    world = tiny()
    top, bottom = (tuple(int(v) for v in aflitters._core.COLOUR_MAP[i]) for i in (255, 0))
    # Health's scale is -25 to 150 for every world: 150 the map's top, -25 its bottom.
    np.testing.assert_array_equal(world.image(colour="health"), picture(
        [top, BLACK, BLACK, BLACK],
        [BLACK, GREY, BLACK, BLACK],
        [BLACK, BLACK, BLACK, bottom]))
    # A trait's is 0 to 1: strength 0.25 and 1.0 sit at entries 64 and 255.
    image = world.image(colour="strength")
    assert tuple(image[0, 0]) == tuple(aflitters._core.COLOUR_MAP[64])
    assert tuple(image[2, 3]) == top
    # The names are those of the window's Colour by, in any case, "-", "_" or " " alike.
    for name in ("food_pull", "Food pull", "FOOD-PULL"):
        np.testing.assert_array_equal(world.image(colour=name), world.image(colour="food_pull"))


@pytest.mark.parametrize("arguments,shape", [
    (dict(), (3, 4)),
    (dict(width=8), (6, 8)),     # the height follows the garden's shape
    (dict(height=9), (9, 12)),
    (dict(width=5, height=2), (2, 5)),
    (dict(region=(1, 1, 2, 2)), (2, 2)),
    (dict(region=(0, 0, 2, 1), width=10), (5, 10)),
])
def test_image_sizes(arguments, shape):
    assert tiny().image(**arguments).shape == shape + (3,)


def test_image_scaled_fitted_and_cut_to_a_region():
    world = tiny()
    # Two pixels per cell: each cell a 2 x 2 block.
    np.testing.assert_array_equal(world.image(width=8),
                                  world.image().repeat(2, axis=0).repeat(2, axis=1))
    # A wider picture centres the garden; beyond its edges is dark grey.
    wide = world.image(width=8, height=3)
    np.testing.assert_array_equal(wide[:, :2], [[OUTSIDE] * 2] * 3)
    np.testing.assert_array_equal(wide[:, 6:], [[OUTSIDE] * 2] * 3)
    np.testing.assert_array_equal(wide[:, 2:6], world.image())
    # The region's cells alone.
    np.testing.assert_array_equal(world.image(region=(1, 1, 3, 2)), picture(
        [GREEN, BLACK, BLACK],
        [BLACK, BLACK, RED]))


def test_image_of_a_stepped_world_is_what_its_records_show():
    world = aflitters.World(seed=3)
    world.step(40)
    image = world.image()
    flitters, food = world.flitters, world.food
    expected = np.zeros((193, 305, 3), dtype=np.uint8)
    expected[food["y"], food["x"]] = GREEN
    for f in flitters:  # in slot order: a later one over an earlier one on its cell
        expected[f["y"], f["x"]] = RED if f["age"] <= 5 else YELLOW
    np.testing.assert_array_equal(image, expected)


@pytest.mark.parametrize("arguments,error,message", [
    (dict(colour="helth"), ValueError,
     r"^colour takes one of kind, health, age, strength, food_pull, centre_pull, generation, "
     r"not 'helth' \(did you mean 'health'\?\)$"),
    (dict(colour="purple"), ValueError, r"not 'purple'$"),
    (dict(colour=3), TypeError, r"^colour takes one of kind, .* not int 3$"),
    (dict(width=0), ValueError, r"^width takes .*1 to 10000"),
    (dict(height=10001), ValueError, r"^height takes .*1 to 10000"),
    (dict(width=2.5), TypeError, r"^width takes"),
    (dict(width=True), TypeError, r"^width takes"),
    (dict(region=(0, 0, 5, 1)), ValueError,
     r"^region \(0, 0, 5, 1\) reaches outside the garden of 4 x 3 cells"),
    (dict(region=(-1, 0, 1, 1)), ValueError, r"reaches outside the garden"),
    (dict(region=(0, 0, 0, 1)), ValueError, r"has no width or no height$"),
    (dict(region=(0, 0, 1)), TypeError, r"^region takes None or \(x, y, width, height\)"),
    (dict(region="abcd"), TypeError, r"^region takes None"),
    (dict(region=(0, 0, float("nan"), 1)), ValueError, r"^region's width takes a number"),
])
def test_image_refuses_bad_arguments(arguments, error, message):
    with pytest.raises(error, match=message):
        tiny().image(**arguments)


def test_garden_shows_the_image_with_its_colour_bar():
    world = tiny()
    fig = plot.garden(world, colour="health")
    ax, bar = fig.axes
    # Whole pixels a cell, at most 960 wide: 240 a cell.
    np.testing.assert_array_equal(ax.get_images()[0].get_array(),
                                  world.image(960, colour="health"))
    # The axes count cells, y downward: the picture spans the garden exactly.
    assert list(ax.get_images()[0].get_extent()) == [0.0, 4.0, 3.0, 0.0]
    assert (ax.get_xlabel(), ax.get_ylabel(), bar.get_ylabel()) == ("x (cells)", "y (cells)",
                                                                    "Health")
    # By hand: -25 to 150 in round steps of 50, none nearer an end than 20.
    assert [t.get_text() for t in bar.get_yticklabels()] == ["-25", "0", "50", "100", "150"]
    np.testing.assert_allclose(bar.get_yticks(), np.array([0, 25, 75, 125, 175]) / 175)
    assert [t.get_text() for t in ax.get_legend().get_texts()] == ["Food"]
    assert fig.dpi == 150


def test_garden_by_kind_names_its_colours_and_refuses_what_is_no_world():
    fig = plot.garden(tiny(), width=40)
    ax, = fig.axes
    assert ax.get_images()[0].get_array().shape == (30, 40, 3)
    legend = ax.get_legend()
    assert [t.get_text() for t in legend.get_texts()] == ["Flitter aged 5 or less", "Flitter",
                                                          "Food"]
    assert [tuple(np.round(np.array(p.get_facecolor()[:3]) * 255)) for p in
            legend.get_patches()] == [RED, YELLOW, GREEN]
    with pytest.raises(TypeError, match="^world takes an aflitters.World, not dict$"):
        plot.garden({})
    with pytest.raises(ValueError, match="did you mean 'strength'"):
        plot.garden(tiny(), colour="strenght")


@pytest.mark.parametrize("options,keywords,size,colour", [
    ([], {}, (305, 193), "kind"),
    (["--food-gain", "20"], dict(food_gain=20), (640, 400), "health"),
    (["--flitters", "50", "--food", "60", "--mutation", "0.6"],
     dict(flitters=50, food=60, mutation=0.6), (97, 61), "food-pull"),
    (["--width", "600", "--height", "300"], dict(width=600, height=300), (150, 75),
     "generation"),
])
def test_image_is_the_runners_frame(runner, tmp_path, options, keywords, size, colour):
    from PIL import Image
    runner.output("--seed", 5, "--steps", 40, "--frames", tmp_path, "--video-every", 20,
                  "--video-size", f"{size[0]}x{size[1]}", "--colour", colour, *options)
    files = sorted(p.name for p in tmp_path.iterdir())
    assert files == ["frame-000001.png", "frame-000002.png", "frame-000003.png"]
    world = aflitters.World(5, **keywords)
    for name in files:
        with Image.open(tmp_path / name) as png:
            frame = np.asarray(png.convert("RGB"))
        np.testing.assert_array_equal(world.image(*size, colour=colour), frame, err_msg=name)
        world.step(20)


def test_image_of_a_loaded_world_is_the_runners_frame(runner, tmp_path):
    from PIL import Image
    saved = tmp_path / "world.json"
    runner.output("--seed", 9, "--steps", 300, "--food-gain", "15", "--save", saved)
    frames = tmp_path / "frames"
    runner.output("--load", saved, "--steps", 0, "--frames", frames, "--colour", "age",
                  "--video-size", "320x200")
    with Image.open(frames / "frame-000001.png") as png:
        frame = np.asarray(png.convert("RGB"))
    np.testing.assert_array_equal(aflitters.World.load(saved).image(320, 200, "age"), frame)

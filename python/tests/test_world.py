"""World against the runner: the same seed, garden and parameters give the same world."""
import os
import signal
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest

import aflitters

# seed, steps, World keywords (the runner takes the same with dashes).
CASES = [
    (7, 0, {}),
    (7, 25, {"food_gain": 20}),
    (123, 300, {"food_gain": 50, "win_prize": -25, "lost_prize": 25}),
    (4294967295, 200, {"width": 60, "height": 1, "food_gain": 10}),
    (0, 30004, {"food_gain": 5, "win_prize": 3}),  # past the counter's wrap to 1
    (31, 150, {"flitters": 300, "food": 7, "width": 40, "height": 30, "food_gain": 15}),
    (2, 60, {"flitters": 1, "food": 1, "width": 3, "height": 1}),  # the smallest garden
    (4, 40, {"flitters": 2000, "food": 3000, "width": 3050, "height": 1930, "win_prize": 20}),
    (5, 100, {"flitters": 40, "food": 10, "width": 7, "height": 8, "food_gain": 40}),  # crowded
]


def runner_options(seed, steps, keywords):
    options = ["--seed", seed, "--steps", steps, "--every", max(steps, 1)]
    for name, value in keywords.items():
        options += ["--" + name.replace("_", "-"), value]
    return options


def assert_world_is(world, row, averages):
    """The world equals a --trace row and a CSV row of the runner at the same step."""
    assert world.steps == row["step"] == averages["step"]
    assert world.step_count == row["step_count"] == averages["step_count"]
    assert world.food_centre == tuple(row["food_centre"])
    assert (world.avg_age, world.avg_health) == (averages["avg_age"], averages["avg_health"])
    flitters = pd.DataFrame(world.flitters)
    assert list(flitters.columns) == ["x", "y", "health", "age", "strength", "food_pull",
                                      "centre_pull", "id", "generation"]
    # The trace shows the slots, not the individuals in them.
    flitters = flitters.drop(columns=["id", "generation"])
    pd.testing.assert_frame_equal(flitters, pd.DataFrame(row["flitters"]), check_dtype=False,
                                  check_exact=True)
    pd.testing.assert_frame_equal(pd.DataFrame(world.food), pd.DataFrame(row["food"]),
                                  check_dtype=False, check_exact=True)


@pytest.mark.parametrize("seed,steps,keywords", CASES)
def test_world_continues_as_the_runner(runner, seed, steps, keywords):
    world = aflitters.World(seed, **keywords)
    assert world.seed == seed
    for name, value in keywords.items():
        if name in ("food_gain", "win_prize", "lost_prize"):
            assert getattr(world, name) == value
    world.step(steps)
    options = runner_options(seed, steps, keywords)
    trace = runner.trace(*options)[-1]
    averages = runner.csv(*options).iloc[-1]
    assert (len(world.flitters), len(world.food)) == (len(trace["flitters"]), len(trace["food"]))
    assert_world_is(world, trace, averages)


def test_parameters_set_after_set_up_take_effect_at_the_next_step(runner):
    # Set-up does not read the parameters, so setting them before the first step must give
    # the run that had them from the start.
    world = aflitters.World(11)
    world.food_gain, world.win_prize, world.lost_prize = 35, -7, 4
    world.step(120)
    options = ["--seed", 11, "--steps", 120, "--every", 120, "--food-gain", 35, "--win-prize", -7,
               "--lost-prize", 4]
    assert_world_is(world, runner.trace(*options)[-1], runner.csv(*options).iloc[-1])
    assert (world.food_gain, world.win_prize, world.lost_prize) == (35, -7, 4)


def test_clock_seed_is_kept_and_reproduces_the_world():
    world = aflitters.World()
    assert 0 <= world.seed <= 2**32 - 1
    again = aflitters.World(seed=world.seed)
    world.step(50)
    again.step(50)
    np.testing.assert_array_equal(world.flitters, again.flitters)
    np.testing.assert_array_equal(world.food, again.food)


def test_views_are_copies():
    world = aflitters.World(3)
    flitters, food = world.flitters, world.food
    flitters["health"] = -999
    food["amount"] = -999
    assert (world.flitters["health"] == 20).all() and (world.food["amount"] == 20).all()


BAD = [
    (lambda: aflitters.World(seed=-1), ValueError,
     r"^seed takes a whole number from 0 to 4294967295, not -1$"),
    (lambda: aflitters.World(seed=2**32), ValueError, r"^seed .* not 4294967296$"),
    (lambda: aflitters.World(seed="7"), TypeError, r"^seed takes a whole number .*, not str '7'$"),
    (lambda: aflitters.World(seed=7.0), TypeError, r"^seed .* not float 7\.0$"),
    (lambda: aflitters.World(width=0), ValueError,
     r"^width takes a whole number from 1 to 10000, not 0$"),
    (lambda: aflitters.World(height=10001), ValueError,
     r"^height takes a whole number from 1 to 10000, not 10001$"),
    (lambda: aflitters.World(width=5, height=10), ValueError,
     r"^width and height give a garden of 5 x 10 cells; it needs at least 51 cells$"),
    (lambda: aflitters.World(food_gain=51), ValueError,
     r"^food_gain takes a whole number from 0 to 50, not 51$"),
    (lambda: aflitters.World(food_gain=-1), ValueError, r"^food_gain .* from 0 to 50, not -1$"),
    (lambda: aflitters.World(win_prize=-26), ValueError,
     r"^win_prize takes a whole number from -25 to 25, not -26$"),
    (lambda: aflitters.World(lost_prize=10**30), ValueError,
     r"^lost_prize .* from -25 to 25, not 10{30}$"),
    (lambda: aflitters.World(win_prize=True), TypeError, r"^win_prize .*, not bool True$"),
    (lambda: aflitters.World(flitters=0), ValueError,
     r"^flitters takes a whole number from 1 to 1000000, not 0$"),
    (lambda: aflitters.World(food=1000001), ValueError,
     r"^food takes a whole number from 1 to 1000000, not 1000001$"),
    (lambda: aflitters.World(flitters=2.0), TypeError, r"^flitters .*, not float 2\.0$"),
    (lambda: aflitters.World(food=[30]), TypeError,
     r"^food takes a whole number from 1 to 1000000, not list \[30\]$"),
    (lambda: aflitters.World(food=None), TypeError, r"^food .*, not NoneType None$"),
    (lambda: aflitters.World(1).step(-1), ValueError,
     r"^n takes a whole number from 0 to 9223372036854775807, not -1$"),
    (lambda: aflitters.World(1).step(2.5), TypeError, r"^n .*, not float 2\.5$"),
    (lambda: aflitters.World(1).step(None), TypeError, r"^n .*, not NoneType None$"),
]


@pytest.mark.parametrize("call,error,message", BAD)
def test_bad_arguments_are_refused_by_name(call, error, message):
    with pytest.raises(error, match=message):
        call()


def runner_refusal(options):
    """The runner's one-line refusal of the options, with its option names as Python's."""
    done = subprocess.run([os.environ["AFLITTERS_SIM"], *map(str, options)],
                          capture_output=True, check=False)
    assert (done.returncode, done.stdout) == (2, b"")
    message = done.stderr.decode()
    assert message.startswith("aflitters-sim: --width and --height ") and message.endswith("\n")
    return message[len("aflitters-sim: --"):-1].replace("--height", "height")


# width, height, flitters, food: gardens one cell short of what the counts need, and smaller
GARDENS = [
    (10, 20, 100, 100),
    (5, 10, 20, 30),  # the default counts: the message names only the cells
    (1, 1, 1, 1),
    (1000, 1000, 1000000, 1000000),
    (7, 7, 20, 29),
]


@pytest.mark.parametrize("width,height,flitters,food", GARDENS)
def test_garden_too_small_for_the_counts_is_refused_as_the_runner_refuses_it(width, height,
                                                                              flitters, food):
    garden = ["--width", width, "--height", height]
    counts = ["--flitters", flitters, "--food", food] if (flitters, food) != (20, 30) else []
    with pytest.raises(ValueError) as refused:
        aflitters.World(1, width=width, height=height, flitters=flitters, food=food)
    assert str(refused.value) == runner_refusal(garden + counts)
    # A sweep's garden must hold its largest counts.
    with pytest.raises(ValueError) as refused:
        aflitters.sweep(1, 10, width=width, height=height, flitters=[flitters, 1], food=food)
    assert str(refused.value) == runner_refusal(garden + ["--flitters", f"{flitters},1",
                                                          "--food", food])


@pytest.mark.parametrize("name,value,error,message", [
    ("food_gain", 51, ValueError, r"^food_gain takes a whole number from 0 to 50, not 51$"),
    ("win_prize", 26, ValueError, r"^win_prize takes a whole number from -25 to 25, not 26$"),
    ("lost_prize", "3", TypeError, r"^lost_prize .*, not str '3'$"),
    ("food_gain", np.int64(60), ValueError, r"^food_gain .*, not 60$"),
])
def test_bad_parameter_leaves_the_world_as_it_was(name, value, error, message):
    world = aflitters.World(5, food_gain=12, win_prize=-3, lost_prize=8)
    before = (world.food_gain, world.win_prize, world.lost_prize)
    with pytest.raises(error, match=message):
        setattr(world, name, value)
    assert (world.food_gain, world.win_prize, world.lost_prize) == before


def test_numpy_integers_are_whole_numbers(runner):
    world = aflitters.World(np.uint32(9), food_gain=np.int8(20))
    world.win_prize = np.int16(-4)
    world.step(np.int64(40))
    options = ["--seed", 9, "--steps", 40, "--every", 40, "--food-gain", 20, "--win-prize", -4]
    assert_world_is(world, runner.trace(*options)[-1], runner.csv(*options).iloc[-1])


def test_step_lets_other_threads_run_and_keeps_them_off_the_world():
    world = aflitters.World(2)
    seen, done = [], threading.Event()

    def watch():
        # Can see the world busy only while the stepping thread has let go of the interpreter.
        while not seen and not done.is_set():
            try:
                world.avg_age
            except RuntimeError as e:
                seen.append(str(e))

    watcher = threading.Thread(target=watch)
    watcher.start()
    for _ in range(100):
        if seen:
            break
        world.step(50000)
    done.set()
    watcher.join()
    assert seen and seen[0] == "this World is being stepped by another thread"


def test_ctrl_c_stops_a_long_step_on_a_whole_step(runner):
    world = aflitters.World(8, food_gain=20)

    def interrupt_when_stepping():
        while True:
            try:
                world.steps
            except RuntimeError:
                break
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=interrupt_when_stepping)
    helper.start()
    with pytest.raises(KeyboardInterrupt):
        world.step(2**62)
    helper.join()
    steps = world.steps
    assert 0 < steps < 2**62
    options = ["--seed", 8, "--food-gain", 20, "--steps", steps, "--every", steps]
    assert_world_is(world, runner.trace(*options)[-1], runner.csv(*options).iloc[-1])


def test_version_is_the_programs(runner):
    assert runner.output("--version").decode() == f"aflitters-sim {aflitters.__version__}\n"
    assert aflitters.__version__ == os.environ["AFLITTERS_VERSION"]

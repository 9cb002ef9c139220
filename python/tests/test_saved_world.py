"""World.save and World.load: a saved world continues exactly as the unsaved one, in Python
and in the runner; bad files are refused with the runner's message."""
import json
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pandas as pd
import pytest

import aflitters
from test_world import assert_world_is, runner_options

# seed, steps before the save, steps after it, World keywords
CASES = [
    (7, 100, 150, {}),
    (21, 400, 300, {"width": 12, "height": 5, "food_gain": 15}),  # a 60-cell garden
    (5, 30000, 10, {"food_gain": 25}),  # the counter wraps to 1 after the save
    (99, 250, 250, {"food_gain": 50, "win_prize": -25, "lost_prize": 25}),
    (13, 120, 80, {"flitters": 150, "food": 12, "width": 30, "height": 20, "food_gain": 30}),
    (14, 50, 50, {"flitters": 1, "food": 2, "width": 2, "height": 2}),
]


@pytest.mark.parametrize("seed,before,after,keywords", CASES)
def test_loaded_world_continues_as_the_unsaved_run(runner, tmp_path, seed, before, after,
                                                   keywords):
    world = aflitters.World(seed, **keywords)
    world.step(before)
    path = tmp_path / "world.json"
    world.save(path)
    loaded = aflitters.World.load(str(path))
    assert loaded.seed is None and loaded.steps == before
    assert world.written_by is None
    assert loaded.written_by == f"ALife Flitters {os.environ['AFLITTERS_VERSION']}"
    assert json.loads(path.read_text())["written_by"] == loaded.written_by
    for name in ("width", "height", "food_gain", "win_prize", "lost_prize", "step_count",
                 "food_centre"):
        assert getattr(loaded, name) == getattr(world, name)
    loaded.step(after)
    options = runner_options(seed, before + after, keywords)
    assert_world_is(loaded, runner.trace(*options)[-1], runner.csv(*options).iloc[-1])
    assert os.listdir(tmp_path) == ["world.json"]  # no temporary left beside it


def runner_has_load(runner):
    return b"--load" in runner.output("--help")


@pytest.mark.parametrize("seed,before,after,keywords", CASES)
def test_runner_continues_a_world_saved_in_python(runner, tmp_path, seed, before, after,
                                                  keywords):
    if not runner_has_load(runner):
        pytest.skip("this build's aflitters-sim has no --load")
    world = aflitters.World(seed, **keywords)
    world.step(before)
    world.food_gain = 40  # a changed parameter goes with the saved world
    path = tmp_path / "world.json"
    world.save(path)
    rows = runner.csv("--load", path, "--steps", after)
    trace = runner.trace("--load", path, "--steps", after)
    world.step(after)
    assert rows["step"].tolist() == list(range(before, before + after + 1))
    assert_world_is(world, trace[-1], rows.iloc[-1])


# seed, steps before the save, steps after it, the runner's options for the world
RUNNER_SAVED = [
    (17, 100, 80, ["--flitters", 9, "--food", 4, "--width", 20, "--height", 6, "--food-gain", 20]),
    (18, 40, 60, ["--flitters", 700, "--food", 1500, "--width", 100, "--height", 50]),
    (19, 30, 30, ["--flitters", 20, "--food", 31]),
]


@pytest.mark.parametrize("seed,before,after,options", RUNNER_SAVED)
def test_world_saved_by_the_runner_with_other_counts_loads_and_continues(runner, tmp_path, seed,
                                                                         before, after, options):
    path = tmp_path / "world.json"
    runner.output("--seed", seed, "--steps", before, "--summary", "--save", path, *options)
    world = aflitters.World.load(path)
    counts = dict(zip(options[::2], options[1::2]))
    assert (len(world.flitters), len(world.food)) == (counts["--flitters"], counts["--food"])
    assert world.steps == before
    world.step(after)
    whole = ["--seed", seed, "--steps", before + after, "--every", before + after, *options]
    assert_world_is(world, runner.trace(*whole)[-1], runner.csv(*whole).iloc[-1])


def damaged(tmp_path):
    good = aflitters.World(3)
    good.step(10)
    good.save(tmp_path / "good.json")
    text = (tmp_path / "good.json").read_text()
    document = json.loads(text)
    files = {
        "not JSON": "this is not a world\n",
        "truncated": text[: len(text) // 2],
        "other format": json.dumps(dict(document, format="something-else")),
        "newer version": json.dumps(dict(document, version=3)),
        "missing member": json.dumps({k: v for k, v in document.items() if k != "food"}),
        "negative trait": json.dumps(dict(document, flitters=[dict(document["flitters"][0],
                                                                   strength=-1.0)]
                                          + document["flitters"][1:])),
    }
    paths = {}
    for name, content in files.items():
        paths[name] = tmp_path / (name.replace(" ", "-") + ".json")
        paths[name].write_text(content)
    paths["a directory"] = tmp_path
    paths["missing"] = tmp_path / "missing.json"
    paths["a pipe"] = tmp_path / "pipe.json"
    os.mkfifo(paths["a pipe"])  # with no writer: opening it to read would wait for one
    return paths


BAD_FILES = ["not JSON", "truncated", "other format", "newer version", "missing member",
             "negative trait", "a directory", "missing", "a pipe"]


@pytest.mark.parametrize("kind", BAD_FILES)
def test_bad_file_raises_value_error_with_the_runners_message(runner, tmp_path, kind):
    path = damaged(tmp_path)[kind]
    with pytest.raises(ValueError) as refused:
        aflitters.World.load(path)
    message = str(refused.value)
    assert message.startswith(f'cannot load world "{path}": ') and "\n" not in message
    if runner_has_load(runner):
        done = subprocess.run([os.environ["AFLITTERS_SIM"], "--load", str(path)],
                              capture_output=True, check=False)
        assert (done.returncode, done.stdout) == (2, b"")
        assert done.stderr.decode() == f"aflitters-sim: {message}\n"


@pytest.mark.parametrize("path,error,message", [
    ("{tmp}/no/such/folder/w.json", OSError,
     r'^cannot save world "[^"]*/no/such/folder/w\.json": '),
    ("{tmp}", OSError, r"^cannot save world "),
    (3, TypeError, r"^path takes a file name \(str or os\.PathLike\), not int 3$"),
])
def test_save_failures_name_the_file_and_leave_nothing(tmp_path, path, error, message):
    world = aflitters.World(1)
    if isinstance(path, str):
        path = path.format(tmp=tmp_path)
    with pytest.raises(error, match=message):
        world.save(path)
    assert os.listdir(tmp_path) == []


def test_compressed_world_saves_and_loads_as_a_plain_one(tmp_path):
    world = aflitters.World(8, flitters=40, food=60)
    world.step(75)
    world.save(tmp_path / "w.json.gz")
    world.save(tmp_path / "w.json")
    packed = (tmp_path / "w.json.gz").read_bytes()
    assert packed[:2] == b"\x1f\x8b" and len(packed) < (tmp_path / "w.json").stat().st_size
    for name in ("w.json.gz", "w.json"):
        loaded = aflitters.World.load(tmp_path / name)
        assert loaded.steps == 75
        assert (loaded.flitters == world.flitters).all() and (loaded.food == world.food).all()
        loaded.step(10)
    world.step(10)
    assert (loaded.flitters == world.flitters).all()


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer's own allocator aborts at an address-space limit "
                           "instead of failing the allocation; the build without it runs this")
def test_load_out_of_memory_raises_memory_error(tmp_path):
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the address sanitizer reserves more address space than the limit allows")
    world = aflitters.World(3, flitters=300000, food=300000, width=1000, height=1000)
    path = tmp_path / "big.json"
    world.save(path)
    # In a child whose address space has room for a few megabytes more than it holds.
    script = f"""
import resource, aflitters
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (8 << 20), size + (8 << 20)))
try:
    aflitters.World.load({str(path)!r})
except MemoryError as e:
    print(e)
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout.decode() == f'out of memory loading "{path}"\n'


@pytest.fixture(scope="module")
def million_world(tmp_path_factory):
    """A saved world of a million flitters and a million food items: its load takes a while."""
    path = tmp_path_factory.mktemp("million") / "w.json"
    aflitters.World(4, flitters=1000000, food=1000000, width=10000, height=10000).save(path)
    return path


def test_other_threads_run_while_a_world_loads(million_world):
    counted = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        time.sleep(0.05)
        before = counted[0]
        aflitters.World.load(million_world)
        during = counted[0] - before
    finally:
        done.set()
        counter.join()
    # A load that held the lock throughout would let the counter take a step or two at most.
    assert during > 1000


def test_ctrl_c_ends_a_load_with_keyboard_interrupt(million_world):
    raised = []

    def interrupt():
        raised.append(time.monotonic())
        signal.raise_signal(signal.SIGINT)

    timer = threading.Timer(0.05, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            aflitters.World.load(million_world)
    finally:
        timer.cancel()
    assert time.monotonic() - raised[0] < 1.0


def test_a_world_at_the_largest_step_steps_no_further_and_still_saves(tmp_path):
    world = aflitters.World(6)
    world.save(tmp_path / "w.json")
    document = json.loads((tmp_path / "w.json").read_text())
    document["step"] = 2**63 - 1
    (tmp_path / "max.json").write_text(json.dumps(document))
    loaded = aflitters.World.load(tmp_path / "max.json")
    with pytest.raises(ValueError, match=r"^step\(1\) from step 9223372036854775807 would pass"):
        loaded.step(1)
    assert loaded.steps == 2**63 - 1
    loaded.save(tmp_path / "again.json")
    assert aflitters.World.load(tmp_path / "again.json").steps == 2**63 - 1


def test_system_error_texts_are_english_whatever_the_locale(tmp_path):
    # A Turkish locale, built here: the C library then gives its error texts in Turkish.
    built = subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8",
                            str(tmp_path / "tr_TR.UTF-8")], capture_output=True, check=False)
    if not (tmp_path / "tr_TR.UTF-8").exists():
        pytest.skip(f"no Turkish locale could be built: {built.stderr.decode().strip()}")
    script = textwrap.dedent("""
        import errno, locale, os
        import aflitters
        locale.setlocale(locale.LC_ALL, "")
        print(os.strerror(errno.ENOENT))
        try:
            aflitters.World(1).save(os.path.join(os.environ["MISSING"], "w.json"))
        except OSError as e:
            print(e)
    """)
    env = dict(os.environ, LOCPATH=str(tmp_path), LC_ALL="tr_TR.UTF-8",
               MISSING=str(tmp_path / "missing"))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, check=True,
                          env=env, text=True)
    translated, message = done.stdout.splitlines()
    if translated == "No such file or directory":
        pytest.skip("the C library has no Turkish texts here")
    assert message.endswith(": No such file or directory"), message

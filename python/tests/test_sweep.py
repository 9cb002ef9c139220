"""run and sweep against the runner: the same options give the DataFrame pandas reads from the
runner's output, value for value; bad arguments are refused before any work starts."""
import datetime
import io
import json
import os
import signal
import socket
import subprocess
import sys
import textwrap
import time
import threading
import pty

import numpy as np
import pandas as pd
import pytest

import aflitters

ALL = ["step", "step_count", "avg_age", "avg_health", "life_level", "min_health", "max_health",
       "min_age", "max_age", "mean_strength", "sd_strength", "mean_food_pull", "sd_food_pull",
       "mean_centre_pull", "sd_centre_pull", "food_centre_x", "food_centre_y", "births", "meals",
       "contests", "regrown", "mean_generation", "max_generation"]

# (what the package is called with, the runner's options for the same sweep)
EQUAL = [
    ("single run", lambda: aflitters.run(7, 40),
     ["--seed", 7, "--steps", 40]),
    ("single run, parameters, every", lambda: aflitters.run(11, 500, every=7, food_gain=30,
                                                            win_prize=-12, lost_prize=3),
     ["--seed", 11, "--steps", 500, "--every", 7, "--food-gain", 30, "--win-prize", -12,
      "--lost-prize", 3]),
    ("single run, small garden", lambda: aflitters.run(3, 300, width=17, height=3, food_gain=5),
     ["--seed", 3, "--steps", 300, "--width", 17, "--height", 3, "--food-gain", 5]),
    ("no steps", lambda: aflitters.run(0, 0), ["--seed", 0, "--steps", 0]),
    ("sweep of rows", lambda: aflitters.sweep(5, 200, food_gain=[0, 50, 20],
                                              win_prize=range(-10, 11, 10),
                                              runs=2, every=25),
     ["--seed", 5, "--steps", 200, "--food-gain", "0,50,20", "--win-prize", "-10:10:10",
      "--runs", 2,
      "--every", 25]),
    ("summary", lambda: aflitters.sweep(4294967290, 300, food_gain=range(0, 51, 10),
                                        lost_prize=(-25, 25), runs=3, summary=True),
     ["--seed", 4294967290, "--steps", 300, "--food-gain", "0:50:10", "--lost-prize", "-25,25",
      "--runs", 3, "--summary"]),
    ("summary of one run", lambda: aflitters.sweep(9, 100, summary=True),
     ["--seed", 9, "--steps", 100, "--summary"]),
    ("one job", lambda: aflitters.sweep(6, 150, food_gain=range(0, 41, 20), runs=4, jobs=1),
     ["--seed", 6, "--steps", 150, "--food-gain", "0:40:20", "--runs", 4]),
    ("many jobs", lambda: aflitters.sweep(6, 150, food_gain=range(0, 41, 20), runs=4, jobs=16),
     ["--seed", 6, "--steps", 150, "--food-gain", "0:40:20", "--runs", 4, "--jobs", 1]),
    ("shard", lambda: aflitters.sweep(8, 60, food_gain=range(0, 51, 5), runs=2, shard=(2, 5),
                                      summary=True),
     ["--seed", 8, "--steps", 60, "--food-gain", "0:50:5", "--runs", 2, "--shard", "2/5",
      "--summary"]),
    ("long sweep, read in pieces", lambda: aflitters.sweep(2, 30000, food_gain=[0, 50], runs=3,
                                                           jobs=2),
     ["--seed", 2, "--steps", 30000, "--food-gain", "0,50", "--runs", 3]),
    ("chosen columns, every name",
     lambda: aflitters.run(13, 400, every=3, food_gain=25, columns=ALL),
     ["--seed", 13, "--steps", 400, "--every", 3, "--food-gain", 25, "--columns", ",".join(ALL)]),
    ("chosen columns as a comma list, a sweep",
     lambda: aflitters.sweep(13, 90, food_gain=[0, 40], runs=2, every=9,
                             columns="meals,step,sd_food_pull,births"),
     ["--seed", 13, "--steps", 90, "--food-gain", "0,40", "--runs", 2, "--every", 9, "--columns",
      "meals,step,sd_food_pull,births"]),
    ("summary with chosen columns",
     lambda: aflitters.sweep(14, 300, win_prize=range(-25, 26, 25), summary=True,
                             columns=["contests", "max_age", "mean_centre_pull"]),
     ["--seed", 14, "--steps", 300, "--win-prize", "-25:25:25", "--summary", "--columns",
      "contests,max_age,mean_centre_pull"]),
    ("agents of one run", lambda: aflitters.agents(15, 50, every=10, food_gain=30),
     ["--seed", 15, "--steps", 50, "--every", 10, "--food-gain", 30, "--agents"]),
    ("agents of a sweep shard", lambda: aflitters.agents(16, 20, every=5, lost_prize=[-1, 0, 1],
                                                         runs=2, shard=(1, 2), jobs=3),
     ["--seed", 16, "--steps", 20, "--every", 5, "--lost-prize", "-1:1:1", "--runs", 2,
      "--shard", "1/2", "--agents"]),
    ("empty shard", lambda: aflitters.sweep(8, 60, food_gain=[0, 10], shard=(3, 4)),
     ["--seed", 8, "--steps", 60, "--food-gain", "0,10", "--shard", "3/4"]),
    ("single run, counts", lambda: aflitters.run(21, 150, every=10, flitters=200, food=5,
                                                 width=50, height=40, food_gain=10),
     ["--seed", 21, "--steps", 150, "--every", 10, "--flitters", 200, "--food", 5, "--width", 50,
      "--height", 40, "--food-gain", 10]),
    ("sweep of counts, keyed by them",
     lambda: aflitters.sweep(22, 80, flitters=[1, 20, 300], food=range(1, 60, 29),
                             food_gain=[0, 25], runs=2, every=20, width=40, height=30),
     ["--seed", 22, "--steps", 80, "--flitters", "1,20,300", "--food", "1:59:29", "--food-gain",
      "0,25", "--runs", 2, "--every", 20, "--width", 40, "--height", 30]),
    ("summary of flitter counts, chosen columns",
     lambda: aflitters.sweep(23, 300, flitters=range(10, 31, 10), food=[30], summary=True,
                             columns=["births", "max_age"]),
     ["--seed", 23, "--steps", 300, "--flitters", "10:30:10", "--food", "30", "--summary",
      "--columns", "births,max_age"]),
    ("one value of each count: no count keys",
     lambda: aflitters.sweep(25, 100, flitters=40, food=(10,), food_gain=[0, 50], runs=2,
                             every=10),
     ["--seed", 25, "--steps", 100, "--flitters", 40, "--food", 10, "--food-gain", "0,50",
      "--runs", 2, "--every", 10]),
    ("agents of food counts", lambda: aflitters.agents(26, 20, every=5, flitters=45,
                                                       food=[3, 7], runs=2, jobs=2),
     ["--seed", 26, "--steps", 20, "--every", 5, "--flitters", 45, "--food", "3,7", "--runs", 2,
      "--agents"]),
    ("shard of counts", lambda: aflitters.sweep(27, 50, flitters=[5, 25], food=[2, 40], runs=3,
                                                shard=(1, 4), summary=True, width=20, height=20),
     ["--seed", 27, "--steps", 50, "--flitters", "5,25", "--food", "2,40", "--runs", 3, "--shard",
      "1/4", "--summary", "--width", 20, "--height", 20]),
]


@pytest.mark.parametrize("name,call,options", EQUAL, ids=[c[0] for c in EQUAL])
def test_equals_the_runners_output(runner, name, call, options):
    expected = runner.csv(*options)
    got = call()
    pd.testing.assert_frame_equal(got, expected, check_exact=True)
    assert got.attrs["seed"] == options[1]


KEYS = ["run", "seed", "food_gain", "win_prize", "lost_prize"]


@pytest.mark.parametrize("flitters,food,counts", [
    # flitters outermost, then food, then food gain; the counts join the keys when swept
    ([1, 300], [5, 9], [(1, 5, 0), (1, 5, 50), (1, 9, 0), (1, 9, 50), (300, 5, 0), (300, 5, 50),
                        (300, 9, 0), (300, 9, 50)]),
    (range(7, 9), 12, [(7, 12, 0), (7, 12, 50), (8, 12, 0), (8, 12, 50)]),
    (40, 10, None),  # one value each: the keys and numbering of a sweep without counts
])
def test_counts_are_the_outermost_loops_and_keys(flitters, food, counts):
    got = aflitters.sweep(4294967294, 5, flitters=flitters, food=food, food_gain=[0, 50],
                          summary=True, width=40, height=30, progress=False)
    keyed = counts is not None
    assert list(got.columns[:7]) == KEYS + (["flitters", "food"] if keyed else ["avg_age",
                                                                                 "avg_health"])
    runs = len(counts) if keyed else 2
    assert got["run"].tolist() == list(range(runs))
    assert got["seed"].tolist() == [(4294967294 + n) % 2**32 for n in range(runs)]
    if keyed:
        assert list(zip(got["flitters"], got["food"], got["food_gain"])) == counts
    else:
        assert got["food_gain"].tolist() == [0, 50]


@pytest.mark.parametrize("pieces", [
    [b"a,b\n1,2\n", b"3,2.5\n4,5\n"],  # b is whole in the first piece only
    [b"a,b\n", b"1,2.25\n", b"3,7\n"],  # the header alone first
    [b"a,", b"b\n1,2\n"],  # a header split between pieces
    [b"a,b\n"],  # no rows
])
def test_rows_read_in_pieces_equal_pandas_reading_the_whole(pieces):
    rows = aflitters._Rows()
    for piece in pieces:
        rows(piece)
    whole = pd.read_csv(io.BytesIO(b"".join(pieces)))
    pd.testing.assert_frame_equal(rows.table(), whole, check_exact=True)


def test_agent_shards_join_to_the_whole(runner):
    parts = [aflitters.agents(17, 12, every=4, food_gain=[0, 50], runs=2, shard=(i, 3))
             for i in range(3)]
    joined = pd.concat(parts).sort_values("run", kind="stable").reset_index(drop=True)
    expected = runner.csv("--seed", 17, "--steps", 12, "--every", 4, "--food-gain", "0,50",
                          "--runs", 2, "--agents")
    pd.testing.assert_frame_equal(joined, expected, check_exact=True)


def test_shards_join_to_the_whole_sweep(runner):
    options = dict(food_gain=range(0, 51, 25), win_prize=[-5, 5], runs=3, every=20)
    parts = [aflitters.sweep(12, 100, shard=(i, 4), **options) for i in range(4)]
    joined = pd.concat(parts).sort_values("run", kind="stable").reset_index(drop=True)
    expected = runner.csv("--seed", 12, "--steps", 100, "--food-gain", "0:50:25", "--win-prize",
                          "-5,5", "--runs", 3, "--every", 20)
    pd.testing.assert_frame_equal(joined, expected, check_exact=True)


def test_clock_seed_is_reported(runner):
    got = aflitters.sweep(None, 30, food_gain=[0, 10], summary=True)
    seed = got.attrs["seed"]
    assert got["seed"].tolist() == [seed, (seed + 1) % 2**32]
    expected = runner.csv("--seed", seed, "--steps", 30, "--food-gain", "0,10", "--summary")
    pd.testing.assert_frame_equal(got, expected, check_exact=True)


BAD = [
    (lambda: aflitters.sweep(-1, 10), ValueError,
     r"^seed takes a whole number from 0 to 4294967295, not -1$"),
    (lambda: aflitters.sweep("1", 10), TypeError, r"^seed .*, not str '1'$"),
    (lambda: aflitters.sweep(1, -5), ValueError,
     r"^steps takes a whole number from 0 to 9223372036854775807, not -5$"),
    (lambda: aflitters.sweep(1, 2.0), TypeError, r"^steps .*, not float 2\.0$"),
    (lambda: aflitters.sweep(1, 10, food_gain=51), ValueError,
     r"^food_gain takes a whole number from 0 to 50, not 51$"),
    (lambda: aflitters.sweep(1, 10, food_gain=[0, 60]), ValueError,
     r"^food_gain\[1\] takes a whole number from 0 to 50, not 60$"),
    (lambda: aflitters.sweep(1, 10, food_gain=[]), ValueError,
     r"^food_gain takes a whole number from 0 to 50, a sequence or a range of them, "
     r"not an empty list$"),
    (lambda: aflitters.sweep(1, 10, win_prize=range(5, 0)), ValueError,
     r"^win_prize .*, not an empty range$"),
    (lambda: aflitters.sweep(1, 10, win_prize="10"), TypeError,
     r"^win_prize .* a sequence or a range of them, not str '10'$"),
    (lambda: aflitters.sweep(1, 10, lost_prize=[1, 2.5]), TypeError,
     r"^lost_prize .*; item 1 is float 2\.5$"),
    (lambda: aflitters.sweep(1, 10, lost_prize={1, 2}), TypeError,
     r"^lost_prize .*, not set \{1, 2\}$"),
    (lambda: aflitters.sweep(1, 10, runs=0), ValueError,
     r"^runs takes a whole number from 1 to 1000000000, not 0$"),
    (lambda: aflitters.sweep(1, 10, food_gain=range(51), win_prize=range(-25, 26), runs=10**6),
     ValueError,
     r"^food_gain, win_prize, lost_prize and runs give a sweep of more than 1000000000 runs"),
    (lambda: aflitters.sweep(1, 10, summary=1), TypeError, r"^summary takes True or False, not 1$"),
    (lambda: aflitters.sweep(1, 10, summary=True, every=5), ValueError,
     r"^every does not apply to summary, which takes every step$"),
    (lambda: aflitters.sweep(1, 10, every=0), ValueError, r"^every takes a whole number from 1 to"),
    (lambda: aflitters.sweep(1, 10, jobs=0), ValueError,
     r"^jobs takes a whole number from 1 to 1024, not 0$"),
    (lambda: aflitters.sweep(1, 10, jobs=1025), ValueError, r"^jobs .*, not 1025$"),
    (lambda: aflitters.sweep(1, 10, shard=(4, 4)), ValueError,
     r"^shard takes None or a pair \(index, count\) of whole numbers with "
     r"0 <= index < count <= 1000000000, not \(4, 4\)$"),
    (lambda: aflitters.sweep(1, 10, shard=(0, 0)), ValueError,
     r"^shard count takes a whole number from 1 to"),
    (lambda: aflitters.sweep(1, 10, shard="0/2"), TypeError, r"^shard takes None or a pair"),
    (lambda: aflitters.sweep(None, 10, shard=(0, 2)), ValueError,
     r"^shard needs a seed, so that every shard has the same seeds$"),
    (lambda: aflitters.sweep(1, 10, width=5, height=10), ValueError,
     r"^width and height give a garden of 5 x 10 cells; it needs at least 51 cells$"),
    (lambda: aflitters.sweep(1, 10, progress="yes"), TypeError,
     r"^progress takes None, True or False"),
    (lambda: aflitters.run(1, 10, food_gain=[0, 10]), TypeError,
     r"^food_gain takes a whole number from 0 to 50, not list \[0, 10\] "
     r"\(sweep\(\) takes sequences\)$"),
    (lambda: aflitters.run(1, 10, food_gain=70), ValueError,
     r"^food_gain takes a whole number from 0 to 50, not 70$"),
    (lambda: aflitters.run(1, 10, columns="step,nope"), ValueError,
     r'^columns has no column "nope"; the columns are step, step_count, avg_age, .*, regrown, mean_generation, max_generation$'),
    (lambda: aflitters.run(1, 10, columns=["births", "births"]), ValueError,
     r'^columns names "births" more than once; the columns are step,'),
    (lambda: aflitters.run(1, 10, columns=[]), ValueError,
     r"^columns takes a comma list of column names"),
    (lambda: aflitters.run(1, 10, columns="step,,births"), ValueError,
     r'^columns has an empty name in "step,,births"'),
    (lambda: aflitters.sweep(1, 10, columns=["step", 3]), TypeError,
     r"^columns takes None, a comma list of column names or a sequence of them; 3 is not a name$"),
    (lambda: aflitters.sweep(1, 10, columns=5), TypeError, r"^columns takes None, .*, not int 5$"),
    # numpy values that are no whole number or sequence of them are refused by name.
    (lambda: aflitters.sweep(1, 10, food_gain=np.array([[0, 10], [20, 30]])), TypeError,
     r"^food_gain takes .*, a sequence or a range of them, not a 2-dimensional ndarray "
     r"array\(\[\[ 0, 10\], \[20, 30\]\]\)$"),
    (lambda: aflitters.sweep(1, 10, food_gain=np.array([0.0, 10.0])), TypeError,
     r"^food_gain .*; item 0 is float64 0\.0$"),
    (lambda: aflitters.sweep(1, 10, food_gain=np.array([True, False])), TypeError,
     r"^food_gain .*; item 0 is bool_ True$"),
    (lambda: aflitters.sweep(1, 10, food_gain=np.array([], dtype=int)), ValueError,
     r"^food_gain .*, not an empty ndarray$"),
    (lambda: aflitters.sweep(1, np.array([5, 6])), TypeError,
     r"^steps takes a whole number from 0 to 9223372036854775807, not ndarray array\(\[5, 6\]\)$"),
    (lambda: aflitters.sweep(1, np.float64(5)), TypeError, r"^steps .*, not float64 5\.0$"),
    (lambda: aflitters.sweep(1, 10, runs=np.int64(0)), ValueError,
     r"^runs takes a whole number from 1 to 1000000000, not 0$"),
    (lambda: aflitters.sweep(1, 10, jobs="2"), TypeError,
     r"^jobs takes a whole number from 1 to 1024, not str '2'$"),
    (lambda: aflitters.sweep(1, 10, columns=np.array(5)), TypeError,
     r"^columns takes None, .*, not ndarray array\(5\)$"),
    (lambda: aflitters.sweep(1, 10, shard=np.array([0, 2, 4])), ValueError,
     r"^shard takes None or a pair"),
    (lambda: aflitters.run(1, 10, food_gain=np.arange(0, 51, 10)), TypeError,
     r"^food_gain takes a whole number from 0 to 50, not ndarray array\(\[ 0, 10, 20, 30, 40, 50\]\) "
     r"\(sweep\(\) takes sequences\)$"),
    (lambda: aflitters.sweep(1, 10, columns="x" * 100000), ValueError,
     r'^columns has no column "x{20,60}\.\.\."; the columns are step, '),
    (lambda: aflitters.agents(1, 10, every=0), ValueError, r"^every takes a whole number from 1"),
    (lambda: aflitters.agents(1, 10, food_gain=[0, 99]), ValueError,
     r"^food_gain\[1\] .*, not 99$"),
    # A misspelt keyword: the name that was meant, and every name the function takes.
    (lambda: aflitters.run(1, 10, food_gian=7), TypeError,
     r"^run\(\) got an unexpected keyword argument 'food_gian' \(did you mean 'food_gain'\?\); "
     r"it takes seed, steps, every, columns, food_gain, win_prize, lost_prize, width, height, "
     r"flitters, food, mutation, health_loss, offspring_health, food_amount, contest$"),
    (lambda: aflitters.run(1, 10, colums="step"), TypeError,
     r"^run\(\) got an unexpected keyword argument 'colums' \(did you mean 'columns'\?\); "),
    (lambda: aflitters.sweep(1, 10, sumary=True), TypeError,
     r"^sweep\(\) got an unexpected keyword argument 'sumary' \(did you mean 'summary'\?\); "
     r"it takes seed, steps, food_gain, win_prize, lost_prize, runs, summary, every, columns, "
     r"jobs, shard, width, height, progress, flitters, food, mutation, health_loss, "
     r"offspring_health, food_amount, contest$"),
    (lambda: aflitters.agents(1, 10, evry=5), TypeError,
     r"^agents\(\) got an unexpected keyword argument 'evry' \(did you mean 'every'\?\); "),
    (lambda: aflitters.sweep(1, 10, banana=1), TypeError,
     r"^sweep\(\) got an unexpected keyword argument 'banana'; it takes seed, steps, "),
    (lambda: aflitters.World(seed=7, foodgain=20), TypeError,
     r"^World\(\) got an unexpected keyword argument 'foodgain' \(did you mean 'food_gain'\?\); "
     r"it takes seed, width, height, food_gain, win_prize, lost_prize, flitters, food, lineage, "
     r"mutation, health_loss, offspring_health, food_amount, contest$"),
    (lambda: aflitters.World(7, 305, 193, 0, 10, -10, 20, 30, False, 0.3, 2, 100, 20,
                             "symmetric", 1), TypeError,
     r"^World\(\) takes at most 14 arguments \(15 given\)$"),
    (lambda: aflitters.distributed.sweep(None, 1, 10, shard=(0, 2)), TypeError,
     r"^sweep\(\) got an unexpected keyword argument 'shard' \(did you mean 'shards'\?\); "),
    (lambda: aflitters.sweep(1, 10, flitters=0), ValueError,
     r"^flitters takes a whole number from 1 to 1000000, not 0$"),
    (lambda: aflitters.sweep(1, 10, food=[30, 1000001]), ValueError,
     r"^food\[1\] takes a whole number from 1 to 1000000, not 1000001$"),
    (lambda: aflitters.sweep(1, 10, flitters=[]), ValueError,
     r"^flitters takes a whole number from 1 to 1000000, a sequence or a range of them, "
     r"not an empty list$"),
    (lambda: aflitters.agents(1, 10, food="30"), TypeError,
     r"^food .* a sequence or a range of them, not str '30'$"),
    (lambda: aflitters.sweep(1, 10, flitters=[20, None]), TypeError,
     r"^flitters .*; item 1 is NoneType None$"),
    (lambda: aflitters.sweep(1, 10, flitters=range(1, 1001), food=range(1, 1001), runs=1001),
     ValueError, r"^flitters, food, food_gain, win_prize, lost_prize and runs give a sweep of "
                 r"more than 1000000000 runs"),
    (lambda: aflitters.run(1, 10, flitters=[20, 40]), TypeError,
     r"^flitters takes a whole number from 1 to 1000000, not list \[20, 40\] "
     r"\(sweep\(\) takes sequences\)$"),
    (lambda: aflitters.sweep(1, 10, flitters=1, food=1, width=2, height=1), ValueError,
     r"^width and height give a garden of 2 x 1 cells; it needs at least 3 cells "
     r"for 1 flitter and 1 food item$"),
    (lambda: aflitters.run(1, 10, food=0), ValueError,
     r"^food takes a whole number from 1 to 1000000, not 0$"),
]


def test_numpy_integers_and_arrays_are_taken_as_whole_numbers_and_sequences(runner):
    got = aflitters.sweep(np.uint32(5), np.int64(30), food_gain=np.arange(0, 51, 25),
                          win_prize=np.array(4), runs=np.int16(2), every=np.array(10),
                          flitters=np.array([20, 30], dtype=np.int32), jobs=np.int64(2),
                          shard=np.array([1, 2]), columns=np.array(["births", "avg_age"]))
    options = ["--seed", 5, "--steps", 30, "--food-gain", "0:50:25", "--win-prize", 4,
               "--runs", 2, "--every", 10, "--flitters", "20,30", "--shard", "1/2",
               "--columns", "births,avg_age"]
    pd.testing.assert_frame_equal(got, runner.csv(*options), check_exact=True)
    one = aflitters.run(np.int64(3), np.int8(20), every=np.int64(5), food_gain=np.int64(20),
                        flitters=np.array(25))
    pd.testing.assert_frame_equal(one, runner.csv("--seed", 3, "--steps", 20, "--every", 5,
                                                  "--food-gain", 20, "--flitters", 25))


@pytest.mark.parametrize("call,error,message", BAD)
def test_bad_arguments_are_refused_by_name(call, error, message):
    with pytest.raises(error, match=message):
        call()


def worker_threads():
    return len(os.listdir("/proc/self/task"))


def test_ctrl_c_stops_the_workers_and_raises_keyboard_interrupt():
    before = worker_threads()

    def interrupt_once_running():
        while worker_threads() <= before + 1:  # the sweep's own thread and its workers
            pass
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=interrupt_once_running)
    helper.start()
    with pytest.raises(KeyboardInterrupt):
        aflitters.sweep(1, 10**12, runs=4, jobs=4, summary=True, progress=False)
    helper.join()
    assert worker_threads() == before


PROGRESS_SCRIPT = textwrap.dedent("""
    import sys, aflitters
    progress = {"None": None, "True": True, "False": False}[sys.argv[1]]
    table = aflitters.sweep(3, 20000, food_gain=range(0, 51, 10), runs=4, summary=True,
                            jobs=2, progress=progress)
    print(len(table))
""")


@pytest.mark.parametrize("progress,terminal,shown", [
    ("None", True, True),
    ("None", False, False),
    ("False", True, False),
    ("True", False, True),
])
def test_progress_bar_goes_to_stderr_only_when_asked_or_a_terminal(progress, terminal, shown):
    if terminal:
        leader, follower = pty.openpty()
        err = follower
    else:
        err = subprocess.PIPE
    done = subprocess.Popen([sys.executable, "-c", PROGRESS_SCRIPT, progress],
                            stdout=subprocess.PIPE, stderr=err)
    out, piped = done.communicate()
    if terminal:
        os.close(follower)
        chunks = []
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the terminal is closed once everything is read
                break
            if not chunk:
                break
            chunks.append(chunk)
        os.close(leader)
        err_text = b"".join(chunks)
    else:
        err_text = piped
    assert done.returncode == 0, err_text.decode()
    assert out == b"24\n"
    if shown:
        assert b"aflitters: 100% |########################| 24/24 runs" in err_text
        assert err_text.endswith(b"\r")  # the bar is erased at the end
    else:
        assert err_text == b""


def test_a_crowded_garden_is_named_in_one_warning(runner):
    # 9900 flitters and a food item leave 99 of 10,000 cells free, under 1 %.
    note = ("a garden of 100 x 100 cells with 9900 flitters and 1 food item leaves 99 cells "
            "free, under 1 %: each birth and regrowth draws about 101 cells to find a free one, "
            "so steps may be slow")
    with pytest.warns(RuntimeWarning) as warned:
        table = aflitters.sweep(4, 3, flitters=[10, 9900], food=1, width=100, height=100)
    assert [str(w.message) for w in warned] == [note]
    expected = runner.csv("--seed", 4, "--steps", 3, "--flitters", "10,9900", "--food", 1,
                          "--width", 100, "--height", 100)
    pd.testing.assert_frame_equal(table, expected)
    with pytest.warns(RuntimeWarning) as warned:
        aflitters.World(4, flitters=9900, food=1, width=100, height=100)
    assert [str(w.message) for w in warned] == [note]


def _runner_metadata(tmp_path, *args):
    """The runner's --metadata document for the arguments, and its argv."""
    path = tmp_path / "metadata.json"
    argv = [os.environ["AFLITTERS_SIM"], "--quiet", *map(str, args), "--metadata", str(path),
            "--output", str(tmp_path / "rows.csv")]
    done = subprocess.run(argv, capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    text = path.read_text()
    assert text.endswith("}\n") and text.count("\n") == 1
    return json.loads(text), argv


def test_metadata_says_how_the_rows_were_made(tmp_path):
    before = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=1)
    meta, argv = _runner_metadata(tmp_path, "--seed", 4294967294, "--steps", 30, "--food-gain",
                                  "0,20", "--runs", 2, "--summary", "--jobs", 3)
    after = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=1)
    assert meta["program"] == "aflitters-sim"
    assert meta["version"] == os.environ["AFLITTERS_VERSION"]
    assert meta["command_line"] == argv
    assert meta["options"] == {
        "seed": 4294967294, "seed_from_clock": False, "steps": 30, "every": 1, "flitters": [20],
        "food": [30], "food_gain": [0, 20], "win_prize": [10], "lost_prize": [-10],
        "mutation": [0.3], "health_loss": [2], "offspring_health": [100], "food_amount": [20],
        "contest": ["symmetric"], "lineage": None, "lineage_of": None, "runs": 2,
        "width": 305, "height": 193, "shard": [0, 1], "report": "summary",
        "columns": ["avg_age", "avg_health", "life_level"], "jobs": 3, "load": None,
        "reseed": False, "save": None, "save_every": 0, "output": str(tmp_path / "rows.csv"),
        "video": None, "frames": None, "video_every": None, "video_size": None,
        "video_rate": None, "colour": None}
    # Four runs, their seeds wrapping round at 2^32, as the rows' seed column has them.
    assert meta["run_count"] == 4
    assert meta["run_seeds"] == [[0, 4294967294], [1, 4294967295], [2, 0], [3, 1]]
    rows = pd.read_csv(tmp_path / "rows.csv")
    assert [[r, s] for r, s in zip(rows["run"], rows["seed"])] == meta["run_seeds"]
    started, ended = (datetime.datetime.strptime(meta[k], "%Y-%m-%dT%H:%M:%S.%f%z")
                      for k in ("started", "ended"))
    assert before <= started <= ended <= after
    assert meta["host"] == socket.gethostname()
    assert meta["cpus"] == os.cpu_count()
    assert meta["exit_status"] == 0


def test_metadata_records_the_clock_seed_and_a_shard(tmp_path):
    meta, _ = _runner_metadata(tmp_path, "--steps", 5, "--runs", 3, "--every", 5)
    assert meta["options"]["seed_from_clock"] is True
    rows = pd.read_csv(tmp_path / "rows.csv")
    assert meta["options"]["seed"] == rows["seed"][0]
    meta, _ = _runner_metadata(tmp_path, "--seed", 9, "--steps", 5, "--runs", 5, "--shard", "1/2",
                               "--trace")
    assert meta["options"]["shard"] == [1, 2] and meta["options"]["report"] == "trace"
    assert meta["options"]["columns"] == []
    assert meta["run_count"] == 5 and meta["run_seeds"] == [[1, 10], [3, 12]]


def test_metadata_of_a_stopped_run_has_its_exit_status(tmp_path):
    path = tmp_path / "metadata.json"
    runner = subprocess.Popen([os.environ["AFLITTERS_SIM"], "--quiet", "--seed", "1", "--steps",
                               "100000000000", "--every", "1000000", "--metadata", str(path)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(0.5)
    runner.send_signal(signal.SIGINT)
    assert runner.wait(timeout=30) == 130, runner.stderr.read()
    assert json.loads(path.read_text())["exit_status"] == 130


def test_metadata_is_refused_where_it_cannot_be_written(tmp_path):
    done = subprocess.run([os.environ["AFLITTERS_SIM"], "--steps", "1", "--metadata",
                           str(tmp_path / "no" / "such.json")], capture_output=True, text=True)
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.startswith("aflitters-sim: --metadata takes a regular file in an "
                                  "existing, writable directory; "), done.stderr


@pytest.mark.parametrize("call,options", [
    (lambda: aflitters.sweep(4294967294, 30, food_gain=[0, 20], runs=2, summary=True, jobs=3),
     ["--seed", 4294967294, "--steps", 30, "--food-gain", "0,20", "--runs", 2, "--summary",
      "--jobs", 3]),
    (lambda: aflitters.run(5, 20, every=10, food_gain=30, columns="step,births"),
     ["--seed", 5, "--steps", 20, "--every", 10, "--food-gain", 30, "--columns", "step,births",
      "--jobs", 1]),
    (lambda: aflitters.agents(6, 10, every=5, flitters=[3, 4], runs=2, jobs=2),
     ["--seed", 6, "--steps", 10, "--every", 5, "--flitters", "3,4", "--runs", 2, "--agents",
      "--jobs", 2]),
])
def test_a_results_attrs_hold_the_runners_metadata(tmp_path, call, options):
    df = call()
    meta, _ = _runner_metadata(tmp_path, *options)
    assert set(df.attrs) == set(meta) | {"seed"}
    assert df.attrs["seed"] == meta["options"]["seed"]
    assert df.attrs["program"] == df.attrs["command_line"][0]
    assert df.attrs["program"] in ("aflitters.sweep", "aflitters.run", "aflitters.agents")
    assert {**df.attrs["options"], "output": None} == {**meta["options"], "output": None}
    for key in ("version", "run_count", "seed_rule", "run_seeds", "host", "cpus", "exit_status"):
        assert df.attrs[key] == meta[key], key
    assert df.attrs["started"] <= df.attrs["ended"]

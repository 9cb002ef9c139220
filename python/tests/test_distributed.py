"""aflitters.distributed.sweep on a real Dask cluster of 3 worker processes, started here."""
import logging
import os
import subprocess
import sys
import textwrap

import pandas as pd
import pytest

import aflitters
import aflitters.distributed


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    try:
        cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=2, processes=True,
                                           host="127.0.0.1", dashboard_address=None,
                                           silence_logs=logging.ERROR)
    except Exception as e:  # no cluster on this machine: nothing here can be tested
        pytest.skip(f"a Dask LocalCluster with 3 worker processes could not start: {e!r}")
    client = distributed.Client(cluster)
    try:
        client.wait_for_workers(3, timeout=120)
        yield client
    finally:
        client.close()
        cluster.close()


# (keywords of the sweep, the runner's options for it)
CASES = [
    (dict(seed=3, steps=200, food_gain=range(0, 51, 10), runs=2, summary=True),
     ["--seed", 3, "--steps", 200, "--food-gain", "0:50:10", "--runs", 2, "--summary"]),
    (dict(seed=3, steps=200, food_gain=range(0, 51, 10), runs=2, summary=True, shards=5),
     ["--seed", 3, "--steps", 200, "--food-gain", "0:50:10", "--runs", 2, "--summary"]),
    (dict(seed=4000000000, steps=120, food_gain=[0, 30], win_prize=[-8, 8], runs=2, every=15,
          shards=2, jobs=1),
     ["--seed", 4000000000, "--steps", 120, "--food-gain", "0,30", "--win-prize", "-8,8",
      "--runs", 2, "--every", 15]),
    (dict(seed=5, steps=50, food_gain=[10, 20], shards=16),  # more shards than runs
     ["--seed", 5, "--steps", 50, "--food-gain", "10,20"]),
    (dict(seed=7, steps=90, food_gain=[5, 45], runs=3, every=30, shards=3,
          columns=["births", "mean_strength", "sd_strength"]),
     ["--seed", 7, "--steps", 90, "--food-gain", "5,45", "--runs", 3, "--every", 30, "--columns",
      "births,mean_strength,sd_strength"]),
    (dict(seed=6, steps=80, every=10),  # one run: no keys, one shard
     ["--seed", 6, "--steps", 80, "--every", 10]),
    (dict(seed=8, steps=60, flitters=[4, 60], food=range(10, 31, 20), food_gain=[0, 20], runs=2,
          every=20, shards=3),  # keyed by the counts
     ["--seed", 8, "--steps", 60, "--flitters", "4,60", "--food", "10:30:20", "--food-gain",
      "0,20", "--runs", 2, "--every", 20]),
    (dict(seed=9, steps=100, flitters=500, food=3, width=50, height=20, runs=3, summary=True),
     ["--seed", 9, "--steps", 100, "--flitters", 500, "--food", 3, "--width", 50, "--height", 20,
      "--runs", 3, "--summary"]),
]


@pytest.mark.parametrize("keywords,options", CASES)
def test_distributed_sweep_equals_the_runner_and_the_local_sweep(client, runner, keywords,
                                                                 options):
    got = aflitters.distributed.sweep(client, **keywords)
    expected = runner.csv(*options)
    pd.testing.assert_frame_equal(got, expected, check_exact=True)
    local = {k: v for k, v in keywords.items() if k not in ("shards", "jobs")}
    pd.testing.assert_frame_equal(got, aflitters.sweep(**local, progress=False), check_exact=True)
    assert got.attrs["seed"] == keywords["seed"]


def test_clock_seed_is_taken_once_for_every_shard(client, runner):
    got = aflitters.distributed.sweep(client, None, 40, food_gain=range(0, 51, 10), shards=3,
                                      summary=True)
    seed = got.attrs["seed"]
    expected = runner.csv("--seed", seed, "--steps", 40, "--food-gain", "0:50:10", "--summary")
    pd.testing.assert_frame_equal(got, expected, check_exact=True)


@pytest.mark.parametrize("call,error,message", [
    (lambda c: aflitters.distributed.sweep(c, 1, 10, shards=0), ValueError,
     r"^shards takes None or a whole number from 1, not 0$"),
    (lambda c: aflitters.distributed.sweep(c, 1, 10, shards=1.5), TypeError, r"^shards takes None"),
    (lambda c: aflitters.distributed.sweep(c, 1, 10, food_gain=99), ValueError,
     r"^food_gain takes a whole number from 0 to 50, not 99$"),
    (lambda c: aflitters.distributed.sweep(c, 1, 10, flitters=[5, 0]), ValueError,
     r"^flitters\[1\] takes a whole number from 1 to 1000000, not 0$"),
    (lambda c: aflitters.distributed.sweep(c, 1, 10, food=60, width=10, height=5), ValueError,
     r"^width and height give a garden of 10 x 5 cells; it needs at least 81 cells "
     r"for 20 flitters and 60 food items$"),
    (lambda c: aflitters.distributed.sweep("tcp://127.0.0.1:1", 1, 10), TypeError,
     r"^client takes a distributed.Client, not str$"),
])
def test_bad_arguments_are_refused_before_any_task(client, call, error, message):
    with pytest.raises(error, match=message):
        call(client)


def readme_dask_example():
    """The README's LocalCluster example, as its fenced block (indented in a list) holds it."""
    readme = os.path.join(os.path.dirname(os.environ["AFLITTERS_EXAMPLES"]), "README.md")
    text = open(readme, encoding="utf-8").read()
    start = text.index("  ```python\n", text.index("aflitters.distributed.sweep(client"))
    end = text.index("  ```\n", start + 1)
    return textwrap.dedent(text[start:end]).split("\n", 1)[1]


def test_the_package_imports_dask_only_for_a_sweep():
    done = subprocess.run([sys.executable, "-c", """
import sys, aflitters
assert "distributed" not in sys.modules and "aflitters.distributed" not in sys.modules
sweep = aflitters.distributed.sweep
assert "distributed" not in sys.modules, "Dask imported before a sweep"
print(sweep.__module__)
"""], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "aflitters.distributed\n"


def test_readme_example_runs_as_written_without_warnings(tmp_path):
    pytest.importorskip("distributed")
    script = tmp_path / "dask_sweep.py"
    script.write_text(readme_dask_example())
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True,
                          cwd=tmp_path, timeout=300, check=False)
    if done.returncode != 0 and "LocalCluster" in done.stderr and "aflitters" not in done.stderr:
        pytest.skip(f"a Dask LocalCluster could not start: {done.stderr[-500:]}")
    assert done.returncode == 0, done.stderr
    # Dask's own deprecations would be the package's fault (a dashboard on another port is not).
    assert "FutureWarning" not in done.stderr and "DeprecationWarning" not in done.stderr, \
        done.stderr
    expected = aflitters.sweep(7, 2000, food_gain=range(0, 51, 10), runs=4, summary=True)
    means = expected.groupby("food_gain").mean_life_level.mean()
    assert done.stdout == str(means) + "\n"

"""The plot functions draw what was asked; aflitters-plot writes pictures of runner files."""
import math
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

from aflitters import plot

# A sweep of two food gains with two repeats each, values chosen so means and sds are exact.
ROWS = pd.DataFrame({
    "run": [0, 0, 1, 1, 2, 2, 3, 3],
    "food_gain": [0, 0, 0, 0, 20, 20, 20, 20],
    "step": [0, 10, 0, 10, 0, 10, 0, 10],
    "life_level": [1.0, 3.0, 3.0, 5.0, 10.0, 10.0, 10.0, 14.0],
    "avg_age": [1, 2, 1, 4, 1, 6, 1, 8],
})


def test_timeseries_draws_a_line_per_run():
    fig = plot.timeseries(ROWS, ["life_level", "avg_age"])
    axes = fig.axes
    assert [ax.get_ylabel() for ax in axes] == ["life_level", "avg_age"]
    assert axes[-1].get_xlabel() == "step"
    for ax, column in zip(axes, ["life_level", "avg_age"]):
        lines = ax.get_lines()
        assert [line.get_label() for line in lines] == ["run 0", "run 1", "run 2", "run 3"]
        for run, line in enumerate(lines):
            rows = ROWS[ROWS["run"] == run]
            assert list(line.get_xdata()) == list(rows["step"])
            assert list(line.get_ydata()) == list(rows[column])


def test_timeseries_by_a_parameter_draws_the_mean_and_a_band_of_one_sd():
    fig = plot.timeseries(ROWS, "life_level", by="food_gain")
    ax, = fig.axes
    lines = ax.get_lines()
    assert [line.get_label() for line in lines] == ["food_gain=0", "food_gain=20"]
    # By hand: food gain 0 has 1, 3 at step 0 and 3, 5 at step 10; food gain 20 has 10, 10
    # and 10, 14. Sample sd of two values a, b is |a - b| / sqrt(2).
    expected = {0: ([2.0, 4.0], [math.sqrt(2), math.sqrt(2)]),
                20: ([10.0, 12.0], [0.0, math.sqrt(8)])}
    for line, band, (mean, sd) in zip(lines, ax.collections, expected.values()):
        assert list(line.get_xdata()) == [0, 10]
        np.testing.assert_allclose(line.get_ydata(), mean)
        vertices = band.get_paths()[0].vertices
        for x, m, s in zip([0, 10], mean, sd):
            at = vertices[np.isclose(vertices[:, 0], x), 1]
            np.testing.assert_allclose([at.min(), at.max()], [m - s, m + s])


def test_heatmap_shows_the_mean_over_repeats_with_a_colour_bar():
    summary = pd.DataFrame({
        "food_gain": [20, 20, 0, 0, 0, 20],
        "win_prize": [5, 5, 5, -5, -5, -5],
        "mean_life_level": [30.0, 40.0, 7.0, 1.0, 2.0, 11.0],
    })
    fig = plot.heatmap(summary)
    ax, bar = fig.axes
    assert (ax.get_xlabel(), ax.get_ylabel(), bar.get_ylabel()) == (
        "food_gain", "win_prize", "mean_life_level")
    assert [t.get_text() for t in ax.get_xticklabels()] == ["0", "20"]
    assert [t.get_text() for t in ax.get_yticklabels()] == ["-5", "5"]
    # Rows upward by win prize (-5, 5), columns by food gain (0, 20).
    np.testing.assert_array_equal(ax.get_images()[0].get_array(), [[1.5, 11.0], [7.0, 35.0]])


def test_heatmap_leaves_missing_combinations_blank():
    summary = pd.DataFrame({"food_gain": [0, 10, 10], "lost_prize": [1, 1, 2],
                            "births": [4, 6, 8]})
    fig = plot.heatmap(summary, y="lost_prize", value="births")
    grid = fig.axes[0].get_images()[0].get_array()
    assert grid.mask.tolist() == [[False, False], [True, False]]
    assert grid[0, 0] == 4 and grid[0, 1] == 6 and grid[1, 1] == 8


def test_traits_histograms_count_every_flitter_at_every_step():
    agents = pd.DataFrame({
        "step": [0, 0, 0, 5, 5, 5],
        "flitter": [1, 2, 3, 1, 2, 3],
        "strength": [0.1, 0.2, 0.9, 0.3, 0.3, 0.3],
        "food_pull": [0.5, 0.5, 0.5, 0.6, 0.7, 0.8],
        "centre_pull": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0],
    })
    fig = plot.traits(agents)
    panels = fig.axes[:3]
    assert [ax.get_ylabel() for ax in panels] == ["strength", "food_pull", "centre_pull"]
    assert panels[-1].get_xlabel() == "step"
    assert [bar.get_ylabel() for bar in fig.axes[3:]] == ["flitters"] * 3
    for ax, name in zip(panels, plot.TRAITS):
        mesh = ax.collections[0]
        counts = np.ma.filled(mesh.get_array(), 0).reshape(50, 2)  # trait bins x step bins
        assert list(counts.sum(axis=0)) == [3, 3]
        low, high = agents[name].min(), agents[name].max()
        expected = np.histogram(agents.loc[agents["step"] == 5, name], bins=50,
                                range=(low, high))[0]
        assert list(counts[:, 1]) == list(expected)


@pytest.mark.parametrize("call,error,message", [
    (lambda: plot.timeseries(ROWS, "births"), ValueError, r"no column 'births'; it has run,"),
    (lambda: plot.timeseries(ROWS, []), TypeError, r"^columns takes a column name"),
    (lambda: plot.timeseries(ROWS.drop(columns="step"), "avg_age"), ValueError,
     r"no column 'step'"),
    (lambda: plot.timeseries(ROWS, "avg_age", by="seed"), ValueError, r"^by: .* no column 'seed'"),
    (lambda: plot.heatmap(ROWS, y="food_gain", x="run", value="nope"), ValueError,
     r"no column 'nope'"),
    (lambda: plot.heatmap([1, 2]), TypeError, r"^summary takes a pandas DataFrame, not list$"),
    (lambda: plot.traits(ROWS), ValueError, r"no column 'strength', 'food_pull', 'centre_pull'"),
])
def test_bad_tables_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


def plot_command(*args):
    return subprocess.run([os.environ["AFLITTERS_PLOT"], *map(str, args)], capture_output=True,
                          text=False, check=False)


@pytest.mark.parametrize("runner_args,plot_args,suffix", [
    (["--seed", 4, "--steps", 60, "--every", 10, "--food-gain", "0,25", "--runs", 2], [], "png"),
    (["--seed", 4, "--steps", 60, "--every", 10, "--food-gain", "0,25", "--runs", 2],
     ["--columns", "life_level", "--by", "food_gain"], "svg"),
    (["--seed", 4, "--steps", 40, "--food-gain", "0:50:25", "--win-prize", "-10,10", "--runs", 2,
      "--summary"], ["--heatmap", "food_gain", "win_prize", "mean_life_level"], "png"),
    (["--seed", 4, "--steps", 40, "--food-gain", "0:50:25", "--win-prize", "-10,10", "--summary"],
     ["--heatmap", "win_prize", "food_gain", "births"], "svg"),
])
def test_plot_command_writes_pictures_of_runner_files(runner, tmp_path, runner_args, plot_args,
                                                      suffix):
    table = tmp_path / "rows.csv"
    table.write_bytes(runner.output(*runner_args))
    out = tmp_path / f"picture.{suffix}"
    done = plot_command(table, *plot_args, "-o", out)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"" and done.stderr == b""
    data = out.read_bytes()
    if suffix == "png":
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 1000
    else:
        assert b"<svg" in data and len(data) > 1000


def test_plot_command_draws_traits_of_the_runners_agent_table(runner, tmp_path):
    table = tmp_path / "agents.csv"
    table.write_bytes(runner.output("--seed", 2, "--steps", 300, "--every", 50, "--runs", 2,
                                    "--agents"))
    out = tmp_path / "traits.png"
    done = plot_command(table, "--traits", "-o", out)
    assert done.returncode == 0, done.stderr.decode()
    assert out.read_bytes().startswith(b"\x89PNG")
    # The same table through the function: each step's column counts the 2 x 20 flitters.
    fig = plot.traits(pd.read_csv(table))
    for ax in fig.axes[:3]:
        counts = np.ma.filled(ax.collections[0].get_array(), 0).reshape(50, 7)
        assert list(counts.sum(axis=0)) == [40] * 7


def test_plot_command_version_is_the_programs(runner):
    done = plot_command("--version")
    assert done.returncode == 0
    assert done.stdout == runner.output("--version").replace(b"aflitters-sim", b"aflitters-plot")


@pytest.mark.parametrize("args,status,message", [
    (["{rows}", "-o", "{out}.jpg"], 2, b"-o takes a file name ending in .png or .svg"),
    (["{missing}", "-o", "{out}.png"], 2, b"aflitters-plot: cannot read "),
    # A pipe with no writer is refused at once, not waited on.
    (["{fifo}", "-o", "{out}.png"], 2, b"cannot read {fifo}: it is not a regular file"),
    (["{rows}", "--heatmap", "food_gain", "nope", "mean_life_level", "-o", "{out}.png"], 2,
     b"the table has no column 'food_gain', 'nope', 'mean_life_level'; it has step,"),
    (["{rows}", "--traits", "--heatmap", "a", "b", "c", "-o", "{out}.png"], 2, b"not allowed with"),
    (["{rows}", "-o", "{tmp}/no/such/dir/x.png"], 1, b"aflitters-plot: cannot write "),
    (["{rows}"], 2, b"required: -o/--output"),
    (["{trace}", "-o", "{out}.png"], 2, b"aflitters-plot: {trace} holds JSON Lines (aflitters-sim "
     b"--trace rows or a saved world), not a CSV table; give it the runner's CSV output\n"),
    (["{world}", "-o", "{out}.png"], 2, b"aflitters-plot: {world} holds JSON Lines"),
])
def test_plot_command_refuses_bad_input(runner, tmp_path, args, status, message):
    rows = tmp_path / "rows.csv"
    rows.write_bytes(runner.output("--seed", 1, "--steps", 5))
    trace = tmp_path / "trace.jsonl"
    trace.write_bytes(runner.output("--seed", 1, "--steps", 5, "--trace"))
    world = tmp_path / "world.json"
    runner.output("--seed", 1, "--steps", 5, "--save", world)
    names = {"rows": rows, "out": tmp_path / "out", "missing": tmp_path / "missing.csv",
             "tmp": tmp_path, "fifo": tmp_path / "fifo.csv", "trace": trace, "world": world}
    os.mkfifo(names["fifo"])
    done = plot_command(*[a.format(**names) for a in args])
    assert done.returncode == status
    assert message.replace(b"{fifo}", bytes(names["fifo"])).replace(
        b"{trace}", bytes(trace)).replace(b"{world}", bytes(world)) in done.stderr
    if message.startswith(b"aflitters-plot: "):  # the command's own refusals take one line
        assert len(done.stderr.splitlines()) == 1, done.stderr
    assert done.stdout == b""
    assert not list(tmp_path.glob("out*"))

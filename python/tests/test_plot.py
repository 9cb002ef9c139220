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
    assert [ax.get_ylabel() for ax in axes] == ["life_level", "avg_age (steps)"]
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


def test_timeseries_names_the_band_in_the_legend():
    for by in ("food_gain", None):
        ax, = plot.timeseries(ROWS, "life_level", by=by).axes
        texts = [t.get_text() for t in ax.get_legend().get_texts()]
        assert texts == (["food_gain=0", "food_gain=20"] if by else ["mean"]) + [
            "band: mean \N{PLUS-MINUS SIGN} 1 sd over the repeats"]
    # A line per run has no band to name, and a single run no legend at all.
    assert "band" not in " ".join(t.get_text() for t in plot.timeseries(
        ROWS, "life_level").axes[0].get_legend().get_texts())
    assert plot.timeseries(ROWS[ROWS["run"] == 0].drop(columns="run"),
                           "life_level").axes[0].get_legend() is None


def _many_runs(runs):
    """runs runs of three rows each, every 100 steps, run r's births r at each row."""
    return pd.DataFrame({"run": np.repeat(np.arange(runs), 3),
                         "food_gain": np.repeat(np.arange(runs) * 5, 3),
                         "step": np.tile([0, 100, 200], runs),
                         "births": np.repeat(np.arange(runs), 3)})


@pytest.mark.parametrize("runs,by,legend,bar", [
    (10, "run", 10, None),           # up to ten: distinct colours, named in the legend
    (11, "run", 0, "run"),           # more: a colour map over the run, as a colour bar
    (40, "run", 0, "run"),
    (11, "food_gain", 1, "food_gain (health per meal)"),  # the legend keeps the band
])
def test_timeseries_never_repeats_a_colour(runs, by, legend, bar):
    fig = plot.timeseries(_many_runs(runs), "births", by=by)
    ax = fig.axes[0]
    colours = [tuple(line.get_color()) for line in ax.get_lines()]
    assert len(colours) == len(set(colours)) == runs
    shown = ax.get_legend()
    assert (0 if shown is None else len(shown.get_texts())) == legend
    assert [a.get_ylabel() for a in fig.axes[1:]] == ([bar] if bar else [])
    if by == "run" and bar:
        # Run r sits at r / (runs - 1) along the map: the first and last at its ends.
        from matplotlib import colormaps
        assert colours[0] == colormaps["viridis"](0.0)
        assert colours[-1] == colormaps["viridis"](1.0)


def test_timeseries_groups_of_two_keys_get_a_bar_naming_them():
    table = _many_runs(12).assign(win_prize=lambda t: t["run"] % 2)
    fig = plot.timeseries(table, "births", by=["food_gain", "win_prize"])
    bar = fig.axes[1]
    assert bar.get_ylabel() == "food_gain (health per meal), win_prize (health per contest)"
    names = [t.get_text() for t in bar.get_yticklabels()]
    assert names[0] == "food_gain=0, win_prize=0" and names[-1] == "food_gain=55, win_prize=1"
    assert len({tuple(line.get_color()) for line in fig.axes[0].get_lines()}) == 12


@pytest.mark.parametrize("column,every,expected", [
    ("births", 100, "births per 100 steps"),
    ("contests", 1, "contests per step"),
    ("meals", None, "meals"),
    ("avg_age", 100, "avg_age (steps)"),
    ("avg_health", 100, "avg_health"),
    ("food_centre_x", 1, "food_centre_x (cells)"),
])
def test_axis_labels_carry_units(column, every, expected):
    assert plot.label(column, every) == expected


def test_counts_are_labelled_per_the_steps_between_rows():
    # The last row closes a shorter gap; the commonest gap names the unit.
    table = pd.DataFrame({"step": [0, 100, 200, 250], "births": [0, 3, 4, 1]})
    assert plot.timeseries(table, "births").axes[0].get_ylabel() == "births per 100 steps"
    summary = pd.DataFrame({"food_gain": [0, 10], "win_prize": [1, 1], "births": [4, 6]})
    assert plot.heatmap(summary, value="births").axes[1].get_ylabel() == "births over the run"


def test_heatmap_shows_the_mean_over_repeats_with_a_colour_bar():
    summary = pd.DataFrame({
        "food_gain": [20, 20, 0, 0, 0, 20],
        "win_prize": [5, 5, 5, -5, -5, -5],
        "mean_life_level": [30.0, 40.0, 7.0, 1.0, 2.0, 11.0],
    })
    fig = plot.heatmap(summary)
    ax, bar = fig.axes
    assert (ax.get_xlabel(), ax.get_ylabel(), bar.get_ylabel()) == (
        "food_gain (health per meal)", "win_prize (health per contest)", "mean_life_level")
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


@pytest.mark.parametrize("dpi_args,width", [([], 1200), (["--dpi", "72"], 576)])
def test_plot_command_writes_150_dpi_unless_told(runner, tmp_path, dpi_args, width):
    table = tmp_path / "rows.csv"
    table.write_bytes(runner.output("--seed", 4, "--steps", 20))
    out = tmp_path / "picture.png"
    done = plot_command(table, "--columns", "life_level", *dpi_args, "-o", out)
    assert done.returncode == 0, done.stderr.decode()
    data = out.read_bytes()
    # The header's width: 8 inches at the resolution; pHYs holds it in dots per metre.
    assert int.from_bytes(data[16:20], "big") == width
    at = data.index(b"pHYs") + 4
    assert int.from_bytes(data[at:at + 4], "big") == round(width / 8 / 0.0254)


def test_figures_are_150_dpi():
    agents = pd.DataFrame({"step": [0, 1], "strength": [0.1, 0.2], "food_pull": [0.5, 0.5],
                           "centre_pull": [1.0, 2.0]})
    for fig in (plot.timeseries(ROWS, "avg_age"), plot.heatmap(ROWS.assign(
            win_prize=1, mean_life_level=1.0)), plot.traits(agents)):
        assert fig.dpi == 150


def test_plot_command_version_is_the_programs(runner):
    done = plot_command("--version")
    assert done.returncode == 0
    assert done.stdout == runner.output("--version").replace(b"aflitters-sim", b"aflitters-plot")


@pytest.mark.parametrize("args,status,message", [
    (["{rows}", "-o", "{out}.jpg"], 2, b"-o takes a file name ending in .png or .svg"),
    (["{rows}", "--dpi", "9", "-o", "{out}.png"], 2,
     b"--dpi: takes a whole number 10 to 1200, not '9'"),
    (["{missing}", "-o", "{out}.png"], 2, b"aflitters-plot: cannot read "),
    # A pipe with no writer is refused at once, not waited on.
    (["{fifo}", "-o", "{out}.png"], 2, b"cannot read {fifo}: it is not a regular file"),
    (["{rows}", "--heatmap", "food_gain", "nope", "mean_life_level", "-o", "{out}.png"], 2,
     b"the table has no column 'food_gain', 'nope', 'mean_life_level'; it has step,"),
    (["{rows}", "--traits", "--heatmap", "a", "b", "c", "-o", "{out}.png"], 2, b"not allowed with"),
    (["{rows}", "-o", "{tmp}/no/such/dir/x.png"], 1, b"aflitters-plot: cannot write "),
    (["{rows}"], 2, b"required: -o/--output"),
    # A table of the step alone has nothing to draw; without --columns, none is blamed.
    (["{steps}", "-o", "{out}.png"], 2,
     b"aflitters-plot: {steps}: the table has no value column to draw against the step, "
     b"only step, step_count\n"),
    # An echoed name is cut.
    (["{rows}", "--columns", "y" * 100000, "-o", "{out}.png"], 2,
     b"the table has no column '" + b"y" * 56 + b"...; it has step,"),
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
             "tmp": tmp_path, "fifo": tmp_path / "fifo.csv", "trace": trace, "world": world,
             "steps": tmp_path / "steps.csv"}
    os.mkfifo(names["fifo"])
    names["steps"].write_bytes(runner.output("--seed", 1, "--steps", 5, "--columns",
                                             "step,step_count"))
    done = plot_command(*[a.format(**names) for a in args])
    assert done.returncode == status
    for name, path in (("fifo", names["fifo"]), ("trace", trace), ("world", world),
                       ("steps", names["steps"])):
        message = message.replace(b"{%s}" % name.encode(), bytes(path))
    assert message in done.stderr
    if message.startswith(b"aflitters-plot: "):  # the command's own refusals take one line
        assert len(done.stderr.splitlines()) == 1, done.stderr
    assert done.stdout == b""
    assert not list(tmp_path.glob("out*"))


def test_plot_command_replaces_a_picture_only_with_a_whole_one(runner, tmp_path):
    rows = tmp_path / "rows.csv"
    rows.write_bytes(runner.output("--seed", 1, "--steps", 50, "--runs", 3))
    out = tmp_path / "out.svg"
    out.write_bytes(b"the old picture")
    out.chmod(0o640)
    # A full disk: the file size limit stops the picture half-way (SIGXFSZ ignored, so the
    # write fails with EFBIG as on a full disk it fails with ENOSPC).
    def limited():
        import resource
        import signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    done = subprocess.run([os.environ["AFLITTERS_PLOT"], str(rows), "-o", str(out)],
                          capture_output=True, check=False, preexec_fn=limited)
    assert done.returncode == 1
    assert done.stderr == f"aflitters-plot: cannot write {out}: File too large\n".encode()
    assert out.read_bytes() == b"the old picture"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.svg", "rows.csv"]
    # Written whole, it takes the old one's place and mode; through a link, the linked file's.
    (tmp_path / "link.svg").symlink_to("out.svg")
    done = plot_command(rows, "-o", tmp_path / "link.svg")
    assert done.returncode == 0, done.stderr.decode()
    assert (tmp_path / "link.svg").is_symlink()
    assert b"<svg" in out.read_bytes()
    assert out.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["link.svg", "out.svg", "rows.csv"]

"""Pictures of ALife Flitters runs: time series, sweep heat maps, trait distributions and
the garden of a world.

Each function takes a table as ``aflitters`` returns it, or as ``pandas.read_csv`` reads a CSV
file of ``aflitters-sim`` (``garden`` a ``World``), and returns a matplotlib ``Figure`` of 150
dots per inch; nothing is shown or saved (``fig.savefig(path)`` writes it). Axes name their
columns with their units where they have one ("avg_age (steps)", "births per 100 steps").
``main`` is the command ``aflitters-plot``.
"""
from __future__ import annotations

import argparse
import contextlib
import errno
import os
import stat
import sys
import tempfile
from typing import Optional, Sequence, Union

import numpy as np
import pandas as pd
from matplotlib import colormaps
from matplotlib.cm import ScalarMappable
from matplotlib.colors import BoundaryNorm, ListedColormap, Normalize
from matplotlib.figure import Figure
from matplotlib.patches import Patch

from . import World, __version__, _core

__all__ = ["KEYS", "TRAITS", "DPI", "label", "timeseries", "heatmap", "traits", "garden",
           "main"]

#: The columns that say which run of a sweep a row belongs to.
KEYS = ("run", "seed", "food_gain", "win_prize", "lost_prize")
#: The inherited traits of a flitter, as the agent table names them.
TRAITS = ("strength", "food_pull", "centre_pull")

#: The resolution of every figure, in dots per inch: what ``fig.savefig`` writes by default.
DPI = 150

# Up to this many lines in a panel take distinct colours of a qualitative map and are named in
# the legend; more take their places on a sequential map over their key, shown as a colour bar,
# since a legend of dozens of entries is unreadable and a qualitative map repeats its colours.
_DISTINCT_LINES = 10
# plot.garden's picture is at most this many pixels wide, unless told its size.
_GARDEN_PIXELS = 960
# The colour bar of ordered groups names at most this many of them.
_GROUP_TICKS = 12
_BAND_LABEL = "band: mean \N{PLUS-MINUS SIGN} 1 sd over the repeats"

# The units of the columns that have one: ages count steps, the food centre's place cells, and
# the sweep parameters move health.
_UNITS = {"avg_age": "steps", "min_age": "steps", "max_age": "steps", "age": "steps",
          "food_centre_x": "cells", "food_centre_y": "cells", "x": "cells", "y": "cells",
          "food_gain": "health per meal", "win_prize": "health per contest",
          "lost_prize": "health per contest", "health_loss": "health per step",
          "offspring_health": "health"}
# The columns of a row that count events since the previous row.
_COUNTS = ("births", "meals", "contests", "regrown")

# Reported steps up to this many get one histogram column each in traits().
_MAX_STEP_BINS = 200
_TRAIT_BINS = 50


def _shown(value, longest: int = 60) -> str:
    """A value as a message echoes it: its repr, cut to about longest characters."""
    text = repr(value)
    return text if len(text) <= longest else text[:longest - 3] + "..."


def _listed(names) -> str:
    """Column names as a message lists them, each cut, the list too."""
    names = [str(n) if len(str(n)) <= 60 else str(n)[:57] + "..." for n in names]
    return ", ".join(names[:40]) + (", ..." if len(names) > 40 else "")


def _need(table: pd.DataFrame, names: Sequence[str], argument: str) -> None:
    """Refuses a table that lacks any of the names, saying which and what it has."""
    if not isinstance(table, pd.DataFrame):
        raise TypeError(f"{argument} takes a pandas DataFrame, not {type(table).__name__}")
    missing = [n for n in names if n not in table.columns]
    if missing:
        raise ValueError(
            f"{argument}: the table has no column {', '.join(map(_shown, missing))}; "
            f"it has {_listed(table.columns)}")


def _names(value: Union[str, Sequence[str]], argument: str) -> list:
    """A column name or a non-empty sequence of them, as a list."""
    names = [value] if isinstance(value, str) else list(value)
    if not names or not all(isinstance(n, str) for n in names):
        raise TypeError(f"{argument} takes a column name or a non-empty list of them, "
                        f"not {_shown(value)}")
    return names


def label(column: str, every: Optional[int] = None) -> str:
    """How an axis names a column: with its unit where it has one ("avg_age (steps)"); a count
    of events since the previous row per the steps between rows ("births per 100 steps",
    "births per step"), when every, those steps, is known."""
    if column in _COUNTS and every is not None:
        return f"{column} per step" if every == 1 else f"{column} per {every} steps"
    unit = _UNITS.get(column)
    return f"{column} ({unit})" if unit else column


def _every(steps: pd.Series) -> Optional[int]:
    """The steps between a table's rows: the commonest gap between its distinct steps (the
    last row of a run may close a shorter one), None for a single step."""
    gaps = np.diff(np.sort(steps.unique()))
    if len(gaps) == 0:
        return None
    values, counts = np.unique(gaps, return_counts=True)
    return int(values[np.argmax(counts)])


def _numeric(keys) -> bool:
    return all(isinstance(k, (int, float, np.integer, np.floating)) and not isinstance(k, bool)
               for k in keys)


def _line_colours(fig: Figure, axes, keys: list, names: list, texts: list):
    """The colour of each line, one per key (in order). Up to _DISTINCT_LINES keys take the
    qualitative map's colours and are named in the legend (returns True); more take the
    sequential map, over the key's values when it is one number and over the keys' order
    otherwise, with one colour bar beside all the panels (returns False)."""
    if len(keys) <= _DISTINCT_LINES:
        qualitative = colormaps["tab10"]
        return [qualitative(i) for i in range(len(keys))], True
    sequential = colormaps["viridis"]
    title = ", ".join(label(n) for n in names)
    if len(names) == 1 and _numeric(keys):
        values = np.array(keys, dtype=float)
        norm = Normalize(values.min(), values.max())
        colours = [sequential(norm(v)) for v in values]
        fig.colorbar(ScalarMappable(norm, sequential), ax=list(axes), label=title)
        return colours, False
    places = np.linspace(0.0, 1.0, len(keys))
    colours = [sequential(p) for p in places]
    norm = BoundaryNorm(np.arange(len(keys) + 1) - 0.5, len(keys))
    bar = fig.colorbar(ScalarMappable(norm, ListedColormap(colours)), ax=list(axes),
                       label=title)
    shown = np.unique(np.linspace(0, len(keys) - 1, min(len(keys), _GROUP_TICKS)).round()
                      .astype(int))
    bar.set_ticks(shown, labels=[texts[i] for i in shown])
    return colours, False


def timeseries(df: pd.DataFrame, columns: Union[str, Sequence[str]],
               by: Union[None, str, Sequence[str]] = "run") -> Figure:
    """Plots columns of a table of rows against ``step``, one panel per column.

    With ``by="run"`` each run of a sweep is one line (a single run's table, which has no
    ``run`` column, is one line). With ``by`` naming other key columns (such as
    ``"food_gain"`` or ``["food_gain", "win_prize"]``), the runs with the same values are
    repeats: each group is drawn as the mean over its repeats at each step with a band of
    one standard deviation (pandas' sample deviation, none for a single repeat) either side,
    which the legend names. ``by=None`` draws the mean over all runs. Up to 10 lines take
    distinct colours named in the legend; more are coloured along a colour map over their key
    (its values when it is one numeric column, else the groups' order), shown as a colour bar.
    Counts of events (births, meals, contests, regrown) are labelled per the steps between
    rows. Returns the Figure.
    """
    names = _names(columns, "columns")
    _need(df, ["step"] + names, "df")
    groups = [] if by is None else _names(by, "by")
    fig = Figure(figsize=(8, 2.2 + 2.0 * len(names)), layout="constrained", dpi=DPI)
    axes = fig.subplots(len(names), 1, sharex=True, squeeze=False)[:, 0]
    # A single run's table has no run column: its one line, with no band.
    single = "run" not in df.columns and groups in (["run"], [])
    if single:
        groups = []
    banded = not single and groups != ["run"]
    if banded:
        _need(df, groups, "by")
    if not groups:
        parts = [((), df)]
    else:
        keyed = groups[0] if len(groups) == 1 else groups
        parts = [(key if isinstance(key, tuple) else (key,), rows)
                 for key, rows in df.groupby(keyed, sort=True)]
    keys = [key[0] if len(key) == 1 else key for key, _ in parts]
    if groups == ["run"]:
        texts = [f"run {key[0]}" for key, _ in parts]
    else:
        texts = [", ".join(f"{g}={k}" for g, k in zip(groups, key))
                 or ("mean" if banded else "run") for key, _ in parts]
    colours, legend = _line_colours(fig, axes, keys, groups, texts)
    for ax, name in zip(axes, names):
        for (key, rows), text, colour in zip(parts, texts, colours):
            if not banded:
                ax.plot(rows["step"].to_numpy(), rows[name].to_numpy(), label=text,
                        color=colour)
                continue
            at = rows.groupby("step", sort=True)[name]
            mean = at.mean()
            sd = at.std().fillna(0.0)
            steps = mean.index.to_numpy()
            ax.plot(steps, mean.to_numpy(), label=text, color=colour)
            ax.fill_between(steps, (mean - sd).to_numpy(), (mean + sd).to_numpy(),
                            color=colour, alpha=0.25, linewidth=0)
    every = _every(df["step"])
    for ax, name in zip(axes, names):
        ax.set_ylabel(label(name, every))
        handles = ax.get_lines() if legend and (len(parts) > 1 or banded) else []
        if banded:
            handles = [*handles, Patch(facecolor="grey", alpha=0.25, label=_BAND_LABEL)]
        if handles:
            ax.legend(handles=handles, fontsize="small")
    axes[-1].set_xlabel("step")
    return fig


def _summary_label(column: str) -> str:
    """How a colour bar names a column of a summary, whose counts are over the whole run."""
    return f"{column} over the run" if column in _COUNTS else label(column)


def heatmap(summary: pd.DataFrame, x: str = "food_gain", y: str = "win_prize",
            value: str = "mean_life_level") -> Figure:
    """Draws value over two sweep parameters as a heat map with a colour bar.

    Each cell is the mean of value over the rows with that x and y (the repeats, and any
    other parameter of the sweep); combinations the table lacks stay blank. x runs to the
    right and y upward, each in ascending order, labelled with its values. Returns the Figure.
    """
    for argument, name in (("x", x), ("y", y), ("value", value)):
        if not isinstance(name, str):
            raise TypeError(f"{argument} takes a column name, not {_shown(name)}")
    _need(summary, [x, y, value], "summary")
    grid = summary.pivot_table(index=y, columns=x, values=value, aggfunc="mean")
    grid = grid.sort_index(axis=0).sort_index(axis=1)
    fig = Figure(figsize=(2.5 + 0.5 * grid.shape[1], 2.0 + 0.4 * grid.shape[0]),
                 layout="constrained", dpi=DPI)
    ax = fig.subplots()
    image = ax.imshow(np.ma.masked_invalid(grid.to_numpy(dtype=float)), origin="lower",
                      aspect="auto", interpolation="nearest")
    ax.set_xticks(range(grid.shape[1]), [str(v) for v in grid.columns])
    ax.set_yticks(range(grid.shape[0]), [str(v) for v in grid.index])
    ax.set_xlabel(label(x))
    ax.set_ylabel(label(y))
    ax.set_title(f"{value}, mean over runs")
    fig.colorbar(image, ax=ax, label=_summary_label(value))
    return fig


def traits(agents: pd.DataFrame) -> Figure:
    """Draws how each inherited trait is distributed over time, from an agent table.

    One panel per trait (strength, food_pull, centre_pull): a 2-D histogram of the flitters'
    values (upward) against the step (to the right), every run of the table together, with a
    colour bar counting flitters. Up to 200 reported steps get a column each. Returns the
    Figure.
    """
    _need(agents, ["step", *TRAITS], "agents")
    if agents.empty:
        raise ValueError("agents: the table has no rows")
    steps = np.sort(agents["step"].unique()).astype(float)
    if len(steps) <= _MAX_STEP_BINS:
        middles = (steps[1:] + steps[:-1]) / 2
        first = steps[0] - (middles[0] - steps[0] if len(steps) > 1 else 0.5)
        last = steps[-1] + (steps[-1] - middles[-1] if len(steps) > 1 else 0.5)
        step_edges = np.concatenate([[first], middles, [last]])
    else:
        step_edges = np.linspace(steps[0], steps[-1], _MAX_STEP_BINS + 1)
    fig = Figure(figsize=(8, 7.5), layout="constrained", dpi=DPI)
    axes = fig.subplots(len(TRAITS), 1, sharex=True)
    for ax, name in zip(axes, TRAITS):
        values = agents[name].to_numpy(dtype=float)
        low, high = float(values.min()), float(values.max())
        if low == high:
            low, high = low - 0.5, high + 0.5
        counts, _, _, mesh = ax.hist2d(agents["step"].to_numpy(dtype=float), values,
                                       bins=[step_edges, np.linspace(low, high, _TRAIT_BINS + 1)],
                                       cmin=1)
        ax.set_ylabel(name)
        fig.colorbar(mesh, ax=ax, label="flitters")
    axes[-1].set_xlabel("step")
    return fig


def garden(world: World, colour: str = "kind", width: Optional[int] = None,
           height: Optional[int] = None, region=None) -> Figure:
    """Draws the world's garden as ``world.image`` renders it, with its legend.

    colour, width, height and region are those of ``World.image``: the picture is the one the
    runner's frames show. With neither width nor height, the picture is as many whole pixels a
    cell as make it at most 960 pixels wide (a wider garden or region: 960 wide). The axes count
    cells (x to the right, y downward, as the garden's rows run). Coloured by a value, a colour
    bar beside it shows the colour map with the scale's numbers, and the legend the plain colour
    of food; coloured by kind, the legend shows what each colour is. Returns the Figure.
    """
    if not isinstance(world, World):
        raise TypeError(f"world takes an aflitters.World, not {type(world).__name__}")
    shown = world._legend(width, height, colour, region)  # refuses bad arguments first
    if width is None and height is None:
        across = world.width if region is None else float(region[2])
        width = min(_GARDEN_PIXELS, max(1, int(_GARDEN_PIXELS // across)) * int(np.ceil(across)))
        shown = world._legend(width, height, colour, region)
    picture = world.image(width, height, colour, region)
    rows, columns = picture.shape[:2]
    left, top, scale = shown["view"]
    aspect = rows / columns
    fig = Figure(figsize=(8, max(2.0, 1.2 + 6.0 * aspect)), layout="constrained", dpi=DPI)
    ax = fig.subplots()
    ax.imshow(picture, extent=(left, left + columns / scale, top + rows / scale, top),
              interpolation="nearest")
    ax.set_xlabel(label("x"))
    ax.set_ylabel(label("y"))
    fig.suptitle(f"garden at step {world.steps}, coloured by {shown['title'].lower()}")
    swatches = [Patch(facecolor=np.array(rgb) / 255.0, edgecolor="black", linewidth=0.5,
                      label=text) for rgb, text in shown["swatches"]]
    if shown["bar"]:
        colours = ListedColormap(np.asarray(_core.COLOUR_MAP, dtype=float) / 255.0)
        bar = fig.colorbar(ScalarMappable(Normalize(0.0, 1.0), colours), ax=ax,
                           label=shown["title"])
        bar.set_ticks([place for place, _ in shown["ticks"]],
                      labels=[text for _, text in shown["ticks"]])
    # Above the garden, in a row: beside it the colour bar may stand.
    ax.legend(handles=swatches, fontsize="small", loc="lower center", bbox_to_anchor=(0.5, 1.0),
              ncol=len(swatches), frameon=False)
    return fig


def _save(fig: Figure, path: str, suffix: str) -> None:
    """Writes the picture beside path (through a link, beside the file it names), syncs it and
    renames it over path: path holds its old picture until the new one is whole, and nothing is
    left behind when the writing fails. An existing file keeps its mode."""
    target = os.path.realpath(path)
    folder, name = os.path.split(target)
    fd, temporary = tempfile.mkstemp(prefix=f".{name[:200]}.", dir=folder or ".")
    try:
        try:
            mode = stat.S_IMODE(os.stat(target).st_mode)
        except FileNotFoundError:
            mask = os.umask(0)
            os.umask(mask)
            mode = 0o666 & ~mask
        with os.fdopen(fd, "wb") as out:
            fig.savefig(out, format=suffix, dpi=fig.dpi)
            out.flush()
            os.fchmod(out.fileno(), mode)
            os.fsync(out.fileno())
        os.replace(temporary, target)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise


def _dpi(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        value = 0
    if not 10 <= value <= 1200:
        raise argparse.ArgumentTypeError(f"takes a whole number 10 to 1200, not {_shown(text)}")
    return value


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="aflitters-plot",
        description="Draws a CSV file of aflitters-sim (rows, a --summary or an --agents "
                    "table) as a PNG or SVG picture: by default the value columns against "
                    "the step, one line per run.")
    parser.add_argument("--version", action="version", version=f"aflitters-plot {__version__}")
    parser.add_argument("file", metavar="FILE.csv", help="a CSV file written by aflitters-sim")
    parser.add_argument("-o", "--output", metavar="OUT", required=True,
                        help="the picture to write, OUT.png or OUT.svg")
    kind = parser.add_mutually_exclusive_group()
    kind.add_argument("--heatmap", nargs=3, metavar=("X", "Y", "VALUE"),
                      help="a heat map of VALUE over the columns X and Y (a --summary table)")
    kind.add_argument("--traits", action="store_true",
                      help="the distribution of each trait over time (an --agents table)")
    parser.add_argument("--columns", metavar="LIST",
                        help="comma-separated columns to draw against the step "
                             "(default: all but the run keys, step and step_count)")
    parser.add_argument("--dpi", metavar="N", type=_dpi, default=DPI,
                        help=f"the PNG's resolution in dots per inch, 10 to 1200 "
                             f"(default: {DPI})")
    parser.add_argument("--by", metavar="KEYS", default="run",
                        help="'run' (default: a line per run) or comma-separated key columns "
                             "whose repeats are drawn as a mean with a band of one sd")
    return parser


def _open_table(path: str):
    """The file at path opened for reading, refused at once (OSError) unless it is a regular
    file: a pipe put there would otherwise hold the open until something writes to it."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOCTTY", 0))
    try:
        mode = os.fstat(fd).st_mode
        if not stat.S_ISREG(mode):
            raise OSError(errno.EISDIR if stat.S_ISDIR(mode) else errno.EINVAL,
                          "it is a directory" if stat.S_ISDIR(mode)
                          else "it is not a regular file")
        os.set_blocking(fd, True)
        return os.fdopen(fd, "rb")
    except BaseException:
        os.close(fd)
        raise


def _is_json_lines(f) -> bool:
    """Whether the opened file's first non-blank character opens a JSON object, as every line
    of a --trace output and a saved world do (a CSV table starts with its header's names).
    Leaves the file at its start."""
    start = f.read(4096).lstrip()
    f.seek(0)
    return start.startswith(b"{")


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs ``aflitters-plot`` with the arguments (default: the command line); returns 0,
    1 when the picture cannot be written, or 2 for bad arguments or a bad table."""
    parser = _parser()
    args = parser.parse_args(argv)
    suffix = args.output.rsplit(".", 1)[-1].lower() if "." in args.output else ""
    if suffix not in ("png", "svg"):
        parser.error(f"-o takes a file name ending in .png or .svg, not {_shown(args.output)}")
    try:
        with _open_table(args.file) as f:
            if _is_json_lines(f):
                print(f"aflitters-plot: {args.file} holds JSON Lines (aflitters-sim --trace "
                      f"rows or a saved world), not a CSV table; give it the runner's CSV output",
                      file=sys.stderr)
                return 2
            table = pd.read_csv(f)
    except OSError as e:
        why = e.strerror or str(e)
        print(f"aflitters-plot: cannot read {args.file}: {why}", file=sys.stderr)
        return 2
    except ValueError as e:  # pandas' parser errors are ValueErrors
        print(f"aflitters-plot: cannot read {args.file}: {e}", file=sys.stderr)
        return 2
    try:
        if args.heatmap:
            fig = heatmap(table, *args.heatmap)
        elif args.traits:
            fig = traits(table)
        else:
            if args.columns:
                columns = args.columns.split(",")
            else:
                skip = set(KEYS) | {"step", "step_count", "flitter"}
                columns = [c for c in table.columns if c not in skip]
                if not columns:
                    print(f"aflitters-plot: {args.file}: the table has no value column to draw "
                          f"against the step, only {_listed(table.columns)}", file=sys.stderr)
                    return 2
            fig = timeseries(table, columns, by=args.by.split(","))
    except (TypeError, ValueError) as e:
        print(f"aflitters-plot: {args.file}: {e}", file=sys.stderr)
        return 2
    fig.set_dpi(args.dpi)
    try:
        _save(fig, args.output, suffix)
    except OSError as e:
        print(f"aflitters-plot: cannot write {args.output}: {e.strerror or e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

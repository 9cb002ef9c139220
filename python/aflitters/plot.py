"""Pictures of ALife Flitters runs: time series, sweep heat maps and trait distributions.

Each function takes a table as ``aflitters`` returns it, or as ``pandas.read_csv`` reads a
CSV file of ``aflitters-sim``, and returns a matplotlib ``Figure``; nothing is shown or saved
(``fig.savefig(path)`` writes it). ``main`` is the command ``aflitters-plot``.
"""
from __future__ import annotations

import argparse
import errno
import os
import stat
import sys
from typing import Optional, Sequence, Union

import numpy as np
import pandas as pd
from matplotlib.figure import Figure

from . import __version__

__all__ = ["KEYS", "TRAITS", "timeseries", "heatmap", "traits", "main"]

#: The columns that say which run of a sweep a row belongs to.
KEYS = ("run", "seed", "food_gain", "win_prize", "lost_prize")
#: The inherited traits of a flitter, as the agent table names them.
TRAITS = ("strength", "food_pull", "centre_pull")

# Reported steps up to this many get one histogram column each in traits().
_MAX_STEP_BINS = 200
_TRAIT_BINS = 50


def _need(table: pd.DataFrame, names: Sequence[str], argument: str) -> None:
    """Refuses a table that lacks any of the names, saying which and what it has."""
    if not isinstance(table, pd.DataFrame):
        raise TypeError(f"{argument} takes a pandas DataFrame, not {type(table).__name__}")
    missing = [n for n in names if n not in table.columns]
    if missing:
        raise ValueError(
            f"{argument}: the table has no column {', '.join(map(repr, missing))}; "
            f"it has {', '.join(map(str, table.columns))}")


def _names(value: Union[str, Sequence[str]], argument: str) -> list:
    """A column name or a non-empty sequence of them, as a list."""
    names = [value] if isinstance(value, str) else list(value)
    if not names or not all(isinstance(n, str) for n in names):
        raise TypeError(f"{argument} takes a column name or a non-empty list of them, "
                        f"not {value!r}")
    return names


def timeseries(df: pd.DataFrame, columns: Union[str, Sequence[str]],
               by: Union[None, str, Sequence[str]] = "run") -> Figure:
    """Plots columns of a table of rows against ``step``, one panel per column.

    With ``by="run"`` each run of a sweep is one line (a single run's table, which has no
    ``run`` column, is one line). With ``by`` naming other key columns (such as
    ``"food_gain"`` or ``["food_gain", "win_prize"]``), the runs with the same values are
    repeats: each group is drawn as the mean over its repeats at each step with a band of
    one standard deviation (pandas' sample deviation, none for a single repeat) either side.
    ``by=None`` draws the mean over all runs. Returns the Figure.
    """
    names = _names(columns, "columns")
    _need(df, ["step"] + names, "df")
    groups = [] if by is None else _names(by, "by")
    fig = Figure(figsize=(8, 2.2 + 2.0 * len(names)), layout="constrained")
    axes = fig.subplots(len(names), 1, sharex=True, squeeze=False)[:, 0]
    if groups == ["run"] and "run" not in df.columns:
        groups = []  # a single run
    if groups == ["run"]:
        for ax, name in zip(axes, names):
            for run, rows in df.groupby("run", sort=True):
                ax.plot(rows["step"].to_numpy(), rows[name].to_numpy(), label=f"run {run}")
    else:
        _need(df, groups, "by")
        if not groups:
            keyed = np.zeros(len(df), dtype=int)
        else:
            keyed = groups[0] if len(groups) == 1 else groups
        for ax, name in zip(axes, names):
            for key, rows in df.groupby(keyed, sort=True):
                at = rows.groupby("step", sort=True)[name]
                mean = at.mean()
                sd = at.std().fillna(0.0)
                steps = mean.index.to_numpy()
                key = key if isinstance(key, tuple) else (key,)
                label = ", ".join(f"{g}={k}" for g, k in zip(groups, key)) or "mean"
                line, = ax.plot(steps, mean.to_numpy(), label=label)
                ax.fill_between(steps, (mean - sd).to_numpy(), (mean + sd).to_numpy(),
                                color=line.get_color(), alpha=0.25, linewidth=0)
    for ax, name in zip(axes, names):
        ax.set_ylabel(name)
        if len(ax.get_lines()) > 1:
            ax.legend(fontsize="small")
    axes[-1].set_xlabel("step")
    return fig


def heatmap(summary: pd.DataFrame, x: str = "food_gain", y: str = "win_prize",
            value: str = "mean_life_level") -> Figure:
    """Draws value over two sweep parameters as a heat map with a colour bar.

    Each cell is the mean of value over the rows with that x and y (the repeats, and any
    other parameter of the sweep); combinations the table lacks stay blank. x runs to the
    right and y upward, each in ascending order, labelled with its values. Returns the Figure.
    """
    for argument, name in (("x", x), ("y", y), ("value", value)):
        if not isinstance(name, str):
            raise TypeError(f"{argument} takes a column name, not {name!r}")
    _need(summary, [x, y, value], "summary")
    grid = summary.pivot_table(index=y, columns=x, values=value, aggfunc="mean")
    grid = grid.sort_index(axis=0).sort_index(axis=1)
    fig = Figure(figsize=(2.5 + 0.5 * grid.shape[1], 2.0 + 0.4 * grid.shape[0]),
                 layout="constrained")
    ax = fig.subplots()
    image = ax.imshow(np.ma.masked_invalid(grid.to_numpy(dtype=float)), origin="lower",
                      aspect="auto", interpolation="nearest")
    ax.set_xticks(range(grid.shape[1]), [str(v) for v in grid.columns])
    ax.set_yticks(range(grid.shape[0]), [str(v) for v in grid.index])
    ax.set_xlabel(x)
    ax.set_ylabel(y)
    ax.set_title(f"{value}, mean over runs")
    fig.colorbar(image, ax=ax, label=value)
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
    fig = Figure(figsize=(8, 7.5), layout="constrained")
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
        parser.error(f"-o takes a file name ending in .png or .svg, not {args.output!r}")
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
            fig = timeseries(table, columns, by=args.by.split(","))
    except (TypeError, ValueError) as e:
        print(f"aflitters-plot: {args.file}: {e}", file=sys.stderr)
        return 2
    try:
        fig.savefig(args.output, format=suffix)
    except OSError as e:
        print(f"aflitters-plot: cannot write {args.output}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""ALife Flitters from Python: the model's worlds, runs and sweeps of the C++ engine, plots.

``World`` is one world of the model, stepped in C++. ``run`` and ``sweep`` run the engine of
``aflitters-sim`` on its own threads and return its CSV output as a pandas DataFrame (``agents``
the agent table), equal to ``pandas.read_csv`` of the runner's output for the same options;
``lineage`` the phylogeny table of one run, as ``aflitters-sim --lineage`` writes it; ``video``
records a run as a video, and ``World.image`` draws a world's garden as the runner's frames show
it. The package shares its model and engine with the programs ``aflitters`` and
``aflitters-sim``: ``World(seed=7).step(1000)`` is the world that ``aflitters-sim --seed 7
--steps 1000`` ends with. ``aflitters.plot`` draws the tables, ``aflitters.distributed`` runs
sweeps on a Dask cluster.
"""
from __future__ import annotations

import contextvars
import functools
import inspect
import io
import json
import os
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from typing import Optional, Sequence, Tuple, Union

from . import _build


def _wrong_interpreter(error: ImportError) -> ImportError:
    """The one-line error for an interpreter that cannot load the package: another version
    than the extension's, or one that does not see the Python libraries it was built with."""
    this = f"{sys.executable or 'this interpreter'} (Python {sys.version_info[0]}." \
           f"{sys.version_info[1]})"
    built = f"{_build.INTERPRETER} (Python {_build.VERSION})"
    return ImportError(f"aflitters was built for {built} and is imported by {this}, which "
                       f"cannot load it ({error}); run it with {_build.INTERPRETER}")


try:
    import pandas as pd

    from . import _core
    from ._core import World, __version__
except ImportError as _error:
    _same = (os.path.realpath(sys.executable or "") == os.path.realpath(_build.INTERPRETER)
             and sys.prefix == sys.base_prefix)
    if _same and f"{sys.version_info[0]}.{sys.version_info[1]}" == _build.VERSION:
        raise
    raise _wrong_interpreter(_error) from None

__all__ = ["World", "run", "sweep", "agents", "lineage", "video", "Values", "__version__"]

# The submodules that need more than the package itself (matplotlib, Dask) are imported when
# first named: ``aflitters.distributed.sweep(...)`` works after ``import aflitters`` alone.
_SUBMODULES = ("plot", "distributed")


def __getattr__(name: str):
    if name in _SUBMODULES:
        import importlib
        return importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(_SUBMODULES))

#: What a sweep parameter takes: a whole number, a sequence of them or a range.
Values = Union[int, Sequence[int], range]

# The parameters of a run and their defaults, as the extension gives them.
_RUN_PARAMETERS = dict(_core.DEFAULTS)
_D = _RUN_PARAMETERS
# The rules' knobs (their defaults are the extension's): each takes one value or, in a sweep,
# a sequence.
_KNOBS = ("mutation", "health_loss", "offspring_health", "food_amount", "contest")
# The parameters a sweep takes as sequences, with what each accepts.
_PARAMETER_RANGES = {name: _core.RANGES[name]
                     for name in ("food_gain", "win_prize", "lost_prize", "flitters", "food")}


class _ProgressBar:
    """A progress bar on stderr, redrawn in place and erased at the end."""

    WIDTH = 24

    def __init__(self, stream):
        self.stream = stream
        self.shown = 0

    def __call__(self, written, runs, steps, steps_per_run, seconds):
        total = runs * steps_per_run
        share = steps / total if total else 1.0
        filled = int(share * self.WIDTH)
        rate = steps / seconds if seconds > 0 else 0.0
        left = (total - steps) / rate if rate > 0 else 0.0
        line = (f"aflitters: {share:4.0%} |{'#' * filled}{' ' * (self.WIDTH - filled)}| "
                f"{written}/{runs} runs, {rate:,.0f} steps/s, {left:,.0f} s left")
        self.stream.write("\r" + line.ljust(self.shown))
        self.stream.flush()
        self.shown = len(line)

    def close(self):
        if self.shown:
            self.stream.write("\r" + " " * self.shown + "\r")
            self.stream.flush()


def _progress_bar(progress: Optional[bool]) -> Optional[_ProgressBar]:
    if progress is None:
        stream = sys.stderr
        progress = stream is not None and hasattr(stream, "isatty") and stream.isatty()
    elif not isinstance(progress, bool):
        raise TypeError(f"progress takes None, True or False, not {progress!r}")
    return _ProgressBar(sys.stderr) if progress else None


def _parse(text: bytes) -> pd.DataFrame:
    return pd.read_csv(io.BytesIO(text))


class _Rows:
    """Reads the engine's CSV output piece by piece while the sweep goes on, as pandas reads the
    runner's output: each piece is parsed as the rows after the header, on a few threads of
    its own (pandas lets go of the interpreter's lock for much of a parse), and the pieces
    joined in order. A column that pandas reads as whole numbers in one piece and as reals in
    another is real in the join, as it is when pandas reads the whole text; each value is
    parsed alike either way.
    """

    PIECE_BYTES = 1 << 18  # a long text is parsed in pieces of about this size, at line ends
    THREADS = 4

    def __init__(self):
        self.header = b""
        self.rest = b""
        self.pool = None
        self.pieces = []  # futures of DataFrames, in order

    def __call__(self, text: bytes) -> None:
        if not self.header:
            text = self.rest + text
            end = text.find(b"\n")
            if end < 0:
                self.rest = text
                return
            self.header, text = text[:end + 1], text[end + 1:]
        if self.pool is None and text:
            self.pool = ThreadPoolExecutor(self.THREADS, thread_name_prefix="aflitters-rows")
        start = 0
        while start < len(text):
            end = text.find(b"\n", start + self.PIECE_BYTES) + 1 or len(text)
            self.pieces.append(self.pool.submit(_parse, self.header + text[start:end]))
            start = end

    def table(self) -> pd.DataFrame:
        if not self.pieces:
            return pd.read_csv(io.BytesIO(self.header or self.rest))
        tables = [piece.result() for piece in self.pieces]
        self.close()
        return tables[0] if len(tables) == 1 else pd.concat(tables, ignore_index=True)

    def close(self) -> None:
        if self.pool is not None:
            self.pool.shutdown(wait=True, cancel_futures=True)
            self.pool = None


# The public call being served, as its record's command line.
_CALL: contextvars.ContextVar = contextvars.ContextVar("aflitters_call", default=None)


def _record(seed_from_clock: bool, *arguments, jobs: int, started: float,
            ended: float, knobs: Optional[dict] = None) -> dict:
    """The record of how a result was made, with the members of ``aflitters-sim --metadata``:
    arguments are those of ``_core.provenance`` from the base seed to the shard."""
    call = _CALL.get() or ["aflitters"]
    text = _core.provenance(*arguments, call[0], call, seed_from_clock, jobs, started, ended,
                            knobs or {})
    return json.loads(text)


def _keywords(*extra: str):
    """Makes a function refuse a keyword it does not take with the name that was meant and every
    name it takes (``extra``: those its ``**parameters`` take), before any work starts."""
    def wrap(function):
        kinds = (inspect.Parameter.POSITIONAL_OR_KEYWORD, inspect.Parameter.KEYWORD_ONLY)
        accepted = [p.name for p in inspect.signature(function).parameters.values()
                    if p.kind in kinds] + list(extra)

        @functools.wraps(function)
        def checked(*args, **keywords):
            for name in keywords:
                if name not in accepted:
                    raise TypeError(_core._unexpected_keyword(function.__name__, name, accepted))
            # The call as it was written, for the result's record of how it was made.
            call = [f"{function.__module__}.{function.__name__}", *map(repr, args),
                    *(f"{k}={v!r}" for k, v in keywords.items())]
            token = _CALL.set(call)
            try:
                return function(*args, **keywords)
            finally:
                _CALL.reset(token)
        return checked
    return wrap


def _report(summary) -> str:
    """What a sweep reports: "summary" or "rows"; refuses a summary that is not a bool."""
    if not isinstance(summary, bool):
        raise TypeError(f"summary takes True or False, not {summary!r}")
    return "summary" if summary else "rows"


def _engine(seed, steps, *, food_gain, win_prize, lost_prize, runs, report, columns, every,
            width, height, flitters, food, jobs, shard, progress, knobs=None,
            lineage_path=None, living=False, watch=None) -> pd.DataFrame:
    """Runs the engine and reads its CSV output as pandas reads the runner's. watch, if given,
    is called a few times a second while the engine runs; an exception it raises stops the
    engine's threads and is raised here."""
    bar = _progress_bar(progress)
    told = bar
    if watch is not None:
        def told(*progress_now):
            watch()
            if bar is not None:
                bar(*progress_now)
    rows = _Rows()
    try:
        base_seed, started, ended, threads = _core.sweep(
            seed, steps, food_gain, win_prize, lost_prize, runs, report, columns, every, width,
            height, flitters, food, jobs, shard, rows, told, knobs or {}, lineage_path, living)
        table = rows.table()
    finally:
        rows.close()
        if bar is not None:
            bar.close()
    table.attrs.update(_record(seed is None, base_seed, steps, food_gain, win_prize, lost_prize,
                               runs, report, columns, every, width, height, flitters, food, shard,
                               jobs=threads, started=started, ended=ended, knobs=knobs))
    table.attrs["seed"] = base_seed
    return table


@_keywords(*_RUN_PARAMETERS, *_KNOBS)
def run(seed: Optional[int], steps: int, every: int = 1, columns: Optional[Sequence[str]] = None,
        **parameters: int) -> pd.DataFrame:
    """One run, as ``aflitters-sim --seed SEED --steps STEPS --every EVERY`` prints it.

    parameters: food_gain (0 to 50, default 0), win_prize and lost_prize (-25 to 25, default
    10 and -10), the rules' knobs (mutation 0 to 1, health_loss, offspring_health,
    food_amount, contest, as the runner's options), flitters and food (the numbers of flitters and food items, 1 to 1000000,
    default 20 and 30; ``--flitters``, ``--food``), width and height (1 to 10000, default 305
    and 193, at least flitters + food + 1 cells), each a whole number. columns chooses the
    row's columns (a comma list or a sequence of names, as ``--columns``; default step,
    step_count, avg_age, avg_health, life_level). Returns the rows (step 0 and every every-th
    step) as a DataFrame equal to ``pandas.read_csv`` of the runner's output; ``df.attrs["seed"]`` is the seed (the clock's
    when seed is None).
    """
    values, knobs = _one_run(parameters)
    return _engine(seed, steps, runs=1, report="rows", columns=columns, every=every, jobs=1,
                   shard=None, progress=False, knobs=knobs, **values)


def _one_run(parameters: dict):
    """The parameters and knobs of one run, each a single value.

    Its callers are wrapped in ``_keywords``, which has refused unknown names already.
    """
    values = dict(_RUN_PARAMETERS, **{k: v for k, v in parameters.items() if k in _RUN_PARAMETERS})
    knobs = {k: v for k, v in parameters.items() if k in _KNOBS}
    for name, (low, high) in _PARAMETER_RANGES.items():
        try:
            values[name] = _core.whole_number(values[name], name, low, high)
        except TypeError as e:
            raise TypeError(f"{e} (sweep() takes sequences)") from None
    for name, value in knobs.items():
        if isinstance(value, (list, tuple, range)):
            raise TypeError(f"{name} takes one value, not {type(value).__name__} {value!r} "
                            f"(sweep() takes sequences)")
    return values, knobs


@_keywords(*_RUN_PARAMETERS, *_KNOBS)
def lineage(seed: Optional[int], steps: int, living: bool = False,
            **parameters) -> pd.DataFrame:
    """The phylogeny table of one run, as ``aflitters-sim --lineage FILE`` writes it.

    parameters are those of ``run`` and the rules' knobs (mutation, health_loss,
    offspring_health, food_amount, contest). Columns: id, ancestor_list ("[]" for the set-up's
    flitters, "[P]" else), blend_parent (NaN when none), origin_time, destruction_time (NaN
    for the living), generation, strength, food_pull, centre_pull, age, meals, children. A
    row for each life as it ended, then the living in index order; with ``living`` only the
    living and their ancestors, by id (``--lineage-of living``). The result equals
    ``pandas.read_csv`` of the runner's file; ``df.attrs["seed"]`` is the seed.
    """
    if not isinstance(living, bool):
        raise TypeError(f"living takes True or False, not {living!r}")
    values, knobs = _one_run(parameters)
    with tempfile.TemporaryDirectory(prefix="aflitters-lineage-") as folder:
        path = os.path.join(folder, "lineage.csv")
        summary = _engine(seed, steps, runs=1, report="summary", columns=None, every=1, jobs=1,
                          shard=None, progress=False, knobs=knobs, lineage_path=path,
                          living=living, **values)
        table = pd.read_csv(path)
    table.attrs["seed"] = summary.attrs["seed"]
    return table


@_keywords(*_KNOBS)
def sweep(seed: Optional[int], steps: int, food_gain: Values = _D["food_gain"],
          win_prize: Values = _D["win_prize"], lost_prize: Values = _D["lost_prize"],
          runs: int = 1, summary: bool = False, every: int = 1,
          columns: Optional[Sequence[str]] = None, jobs: Optional[int] = None,
          shard: Optional[Tuple[int, int]] = None, width: int = _D["width"],
          height: int = _D["height"], progress: Optional[bool] = None,
          flitters: Values = _D["flitters"], food: Values = _D["food"],
          **knobs) -> pd.DataFrame:
    """A sweep, as ``aflitters-sim`` runs it with the same options, as a DataFrame.

    Every combination of flitters and food (the numbers of flitters and food items, 1 to
    1000000), food_gain, win_prize and lost_prize (each a whole number, a sequence or a range)
    runs ``runs`` times; run n (flitters outermost, then food, food gain, win prize, lost prize
    and the repeats) has seed (seed + n) mod 2^32. The garden (width x height) must hold the
    largest counts with a cell to spare. With ``summary`` one row per run, else the rows
    of every run (step 0 and every every-th step), in run order; with more than one run every
    row starts with run, seed, food_gain, win_prize, lost_prize, followed by flitters, food
    when either of them takes more than one value. ``columns`` chooses the columns
    after those keys, as ``--columns`` does (of the rows, or of the summary before its own
    mean_life_level, max_life_level and births). ``shard=(i, n)`` runs only the
    runs whose number is i modulo n (needs a seed). The runs go to ``jobs`` threads (default:
    the cores this process may use) with the interpreter's lock released; Ctrl-C stops them and
    raises KeyboardInterrupt. ``progress``: a bar on stderr when it is a terminal (None), always
    (True) or never (False). The result equals ``pandas.read_csv`` of the runner's output;
    ``df.attrs["seed"]`` is the base seed (the clock's when seed is None). The rules' knobs
    (mutation, health_loss, offspring_health, food_amount, contest) take a value or a
    sequence each, swept after lost_prize; a knob's key column follows the others only when it
    takes more than one value.
    """
    return _engine(seed, steps, food_gain=food_gain, win_prize=win_prize, lost_prize=lost_prize,
                   runs=runs, report=_report(summary), columns=columns, every=every, width=width,
                   height=height, flitters=flitters, food=food, jobs=jobs, shard=shard,
                   progress=progress, knobs=knobs)


@_keywords(*_KNOBS)
def agents(seed: Optional[int], steps: int, every: int = 1, food_gain: Values = _D["food_gain"],
           win_prize: Values = _D["win_prize"], lost_prize: Values = _D["lost_prize"],
           runs: int = 1, jobs: Optional[int] = None, shard: Optional[Tuple[int, int]] = None,
           width: int = _D["width"], height: int = _D["height"], progress: Optional[bool] = None,
           flitters: Values = _D["flitters"], food: Values = _D["food"],
           **knobs) -> pd.DataFrame:
    """The agent table, as ``aflitters-sim --agents`` prints it for the same options.

    One row per flitter (numbered from 1 in index order, all of a run's flitters) at step 0
    and every every-th step: step, flitter, x, y, health, age, strength, food_pull,
    centre_pull, id, generation, with run, seed, food_gain, win_prize, lost_prize (and flitters,
    food when either takes more than one value) first when the sweep has more than one run. The
    sweep arguments are those of ``sweep``; the result equals ``pandas.read_csv`` of the
    runner's output.
    """
    return _engine(seed, steps, food_gain=food_gain, win_prize=win_prize, lost_prize=lost_prize,
                   runs=runs, report="agents", columns=None, every=every, width=width,
                   height=height, flitters=flitters, food=food, jobs=jobs, shard=shard,
                   progress=progress, knobs=knobs)


def _size(size) -> Tuple[Optional[int], Optional[int]]:
    """A picture's (width, height) in pixels, either None (it follows the other; both: the
    garden at one pixel per cell)."""
    if size is None:
        return None, None
    if isinstance(size, (str, bytes)) or not hasattr(size, "__len__") or len(size) != 2:
        raise TypeError(f"size takes (width, height) in pixels, either may be None, or None, "
                        f"not {size!r}")
    return size[0], size[1]


@_keywords(*_RUN_PARAMETERS, *_KNOBS)
def video(seed: Union[None, int, "World"], steps: int, path: Union[str, "os.PathLike[str]"],
          every: int = 1, colour: str = "kind",
          size: Optional[Tuple[Optional[int], Optional[int]]] = (640, 400),
          region: Optional[Tuple[float, float, float, float]] = None, frame_rate: int = 25,
          **parameters) -> "World":
    """Records a run as a video through the ffmpeg program, as ``aflitters-sim --video``.

    The world of ``World(seed, **parameters)`` (parameters: those of ``run`` and the rules'
    knobs), or the World given as seed (a loaded one, say; it is stepped in place and takes no
    parameters), gives a frame now and after every every-th step of steps. Each frame is
    ``World.image(width, height, colour, region)`` with (width, height) = size, 640 x 400 as the
    runner's by default (None: the garden at one pixel per cell), each side made even (rounded
    down, at least 2) as H.264 and VP9 need. ``video(7, 1000, "run.mp4")`` records what
    ``aflitters-sim --seed 7 --steps 1000 --video run.mp4`` does. path ending in .mp4 records
    H.264, .webm VP9, at frame_rate frames a second (1 to 240). The video goes to a temporary
    file beside path and takes its name when whole: a failure (no ffmpeg, a folder that takes no
    file, ffmpeg failing, a full disk) leaves nothing under path and raises (RuntimeError
    without ffmpeg, OSError else), bad arguments raise TypeError or ValueError before anything
    starts. Ctrl-C stops the run with KeyboardInterrupt and leaves the frames so far as a whole
    video. Returns the World at the end of the run.
    """
    width, height = _size(size)
    # What needs no world is refused before a large one is set up.
    _core.check_video(path, steps, every, colour, width, height, frame_rate)
    if isinstance(seed, World):
        if parameters:
            raise TypeError(f"video() of a given World takes no parameters, not "
                            f"{', '.join(sorted(parameters))}")
        world = seed
    else:
        values, knobs = _one_run(parameters)
        world = World(seed, **values, **knobs)
    _core.video(world, path, steps, every, colour, width, height, region, frame_rate)
    return world

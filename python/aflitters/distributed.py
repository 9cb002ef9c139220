"""Sweeps of ALife Flitters on a Dask ``distributed`` cluster.

``sweep(client, seed, steps, ...)`` splits a sweep into shards (runs whose number is i modulo
n), runs each shard as one task on a worker, on as many engine threads as that worker has, and
joins the shards' tables in run order: the result equals ``aflitters.sweep`` of the whole
sweep, and ``pandas.read_csv`` of ``aflitters-sim``'s output for the same options. Every
worker must be able to import ``aflitters`` (the same version). Dask is imported when a sweep
is sent, not with this module: after ``import aflitters`` alone,
``aflitters.distributed.sweep(client, ...)`` works.
"""
from __future__ import annotations

import time
from typing import Optional

import pandas as pd

import aflitters
from aflitters import Values, _core

__all__ = ["sweep"]

_D = _core.DEFAULTS


def _shard(seed, steps, keywords, shard, jobs):
    """One task: the runs of one shard, on the worker's threads."""
    if jobs is None:
        from distributed import get_worker
        worker = get_worker()
        # Newer Dask keeps the thread count in the worker's state (and warns on the old name).
        jobs = max(1, min(1024, int(getattr(worker, "state", worker).nthreads)))
    return aflitters.sweep(seed, steps, shard=shard, jobs=jobs, progress=False, **keywords)


@aflitters._keywords()
def sweep(client, seed: Optional[int], steps: int, food_gain: Values = _D["food_gain"],
          win_prize: Values = _D["win_prize"], lost_prize: Values = _D["lost_prize"],
          runs: int = 1, summary: bool = False, every: int = 1, columns=None,
          width: int = _D["width"], height: int = _D["height"], shards: Optional[int] = None,
          jobs: Optional[int] = None, flitters: Values = _D["flitters"],
          food: Values = _D["food"]) -> pd.DataFrame:
    """The sweep ``aflitters.sweep`` runs for the same arguments, computed on a Dask cluster.

    client is a ``distributed.Client``. The sweep is split into ``shards`` shards (default:
    one per worker; never more than the sweep has runs), each one task that runs its shard on
    ``jobs`` engine threads (default: its worker's thread count). Arguments are checked here,
    before any task is sent; a seed of None is taken from the clock here, so every shard has
    the same seeds (``df.attrs["seed"]``). flitters and food, the numbers of flitters and food
    items, take a whole number, a sequence or a range as the parameters do. Returns the joined DataFrame, in run order.
    """
    from distributed import Client
    if not isinstance(client, Client):
        raise TypeError(f"client takes a distributed.Client, not {type(client).__name__}")
    started = time.time()
    seed_from_clock = seed is None
    total, seed = _core.check_sweep(seed, steps, food_gain, win_prize, lost_prize, runs,
                                    aflitters._report(summary), columns, every, width, height,
                                    flitters, food)
    workers = list(client.scheduler_info()["workers"])
    if shards is None:
        shards = max(1, len(workers))
    elif isinstance(shards, bool) or not isinstance(shards, int):
        raise TypeError(f"shards takes None or a whole number from 1, not {shards!r}")
    elif shards < 1:
        raise ValueError(f"shards takes None or a whole number from 1, not {shards}")
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, int)
                             or not 1 <= jobs <= 1024):
        raise ValueError(f"jobs takes None or a whole number from 1 to 1024, not {jobs!r}")
    shards = min(shards, total)
    keywords = dict(food_gain=food_gain, win_prize=win_prize, lost_prize=lost_prize, runs=runs,
                    summary=summary, columns=columns, every=every, width=width, height=height,
                    flitters=flitters, food=food)
    futures = [
        client.submit(_shard, seed, steps, keywords, None if shards == 1 else (i, shards), jobs,
                      pure=False, workers=[workers[i % len(workers)]] if workers else None,
                      allow_other_workers=True)
        for i in range(shards)]
    tables = client.gather(futures)
    table = pd.concat([t for t in tables if len(t)] or tables[:1])
    if shards > 1:
        table = table.sort_values("run", kind="stable")
    table = table.reset_index(drop=True)
    # The record of the whole sweep, made here: the cluster's workers share no one host.
    table.attrs.clear()
    table.attrs.update(aflitters._record(
        seed_from_clock, seed, steps, food_gain, win_prize, lost_prize, runs,
        aflitters._report(summary), columns, every, width, height, flitters, food, None,
        jobs=0, started=started, ended=time.time()))
    table.attrs["seed"] = seed
    return table

#!/usr/bin/python3
"""The figures of `make bench` a user cares about, as one short table.

    bench/summary.py RESULTS_DIR

RESULTS_DIR holds the JSON files Google Benchmark wrote (--benchmark_out=FILE.json
--benchmark_out_format=json): aflitters-bench.json, aflitters-sweep-bench.json,
aflitters-output-bench.json and aflitters-ui-bench.json. A file or a benchmark that is
missing leaves its lines out.
"""
import json
import os
import re
import sys

# The spatial indices of BM_StepAtScale's index argument, in TIndexKind's order.
INDEX_KINDS = ("automatic", "scanning", "grid", "lanes")
SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(folder, name):
    """The benchmarks of one result file by name; its aggregates by name and aggregate."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path, encoding="utf-8") as f:
        results = json.load(f)["benchmarks"]
    table = {}
    for b in results:
        if b.get("run_type") == "aggregate":
            table[(b["run_name"], b["aggregate_name"])] = b
        else:
            table.setdefault(b["name"], b)
    return table


def seconds(b):
    return b["real_time"] * SECONDS[b["time_unit"]]


def arguments(name):
    """The named arguments of a benchmark's name, as whole numbers."""
    return {k: int(v) for k, v in re.findall(r"([a-z_]+):(-?\d+)", name)}


def rows(folder):
    model = load(folder, "aflitters-bench")
    steps = model.get("BM_Steps/100000")
    if steps:
        yield "steps a second (20 flitters, 30 food, 305 x 193)", f"{100000 / seconds(steps):,.0f}"
    for name, b in model.items():
        if not str(name).startswith("BM_StepAtScale/") or "per_flitter_step" not in b:
            continue
        a = arguments(name)
        what = (f"flitter-steps a second, {a['flitters']:,} flitters on {a['width']} x "
                f"{a['height']} ({INDEX_KINDS[a['index']]} index)")
        yield what, f"{1 / b['per_flitter_step']:,.0f}"
    sweep = load(folder, "aflitters-sweep-bench")
    alone = sweep.get("BM_Sweep/jobs:1/summary:1/real_time")
    for name, b in sweep.items():
        match = re.fullmatch(r"BM_Sweep/jobs:(\d+)/summary:1/real_time", str(name))
        if match and alone:
            jobs = int(match.group(1))
            yield (f"sweep summary on {jobs} job{'s' if jobs > 1 else ''}: steps a second "
                   f"(speed-up)"), f"{b['items_per_second']:,.0f} ({seconds(alone) / seconds(b):.1f}x)"
    output = load(folder, "aflitters-output-bench")
    for name, what in (("BM_AgentTable/iterations:6",
                        "--agents rows of a million flitters, MB a second"),
                       ("BM_LivingTable/iterations:10",
                        "--lineage rows of a million living, MB a second")):
        b = output.get(name)
        if b and "bytes_per_second" in b:
            yield what, f"{b['bytes_per_second'] / 1e6:,.0f}"
    ui = load(folder, "aflitters-ui-bench")
    for name, what in (("BM_FormPaint", "window refresh (FormPaint)"),
                       ("BM_Tick", "one timer tick (step and refresh)")):
        b = ui.get((name, "median")) or ui.get(name)
        if b:
            yield what, f"{seconds(b) * 1e3:.3f} ms"


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} RESULTS_DIR")
    table = list(rows(sys.argv[1]))
    if not table:
        sys.exit(f"{sys.argv[0]}: no benchmark results in {sys.argv[1]}")
    width = max(len(what) for what, _ in table)
    print()
    print(f"{'figure':<{width}}  value")
    print(f"{'-' * width}  {'-' * 24}")
    for what, value in table:
        print(f"{what:<{width}}  {value}")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Speed of the Python package against the C++ it binds, from a (release) build tree.

    bench/python-bench.py build/release

1. World.step(100000) against the same 100000 steps in C++ (BM_Steps of aflitters-bench: the
   world of seed 12345 after 1000 steps, at the default parameters).
2. aflitters.sweep (returning its DataFrame) against aflitters-sim (writing to /dev/null) for
   the same sweeps, rows and summary, on 8 jobs each.
3. How long Ctrl-C takes to stop a running sweep (SIGINT to KeyboardInterrupt).
4. World.image of the default world (seed 12345 after 1000 steps) at one pixel per cell, at
   the runner's video size and at 1600 x 1000, against World.step of the same world.
Each figure is the median of repetitions taken in turns; the verdict compares with a 5 % margin.
"""
import argparse
import json
import statistics
import os
import signal
import subprocess
import sys
import threading
import time


def best(repeat, call):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def verdict(python, native):
    ratio = python / native
    return f"{ratio:6.3f}x  {'within 5 %' if ratio <= 1.05 else 'SLOWER than 5 %'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build tree (release for figures)")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--only", choices=("engine", "image"),
                        help="only 1 to 3 (engine) or only 4 (image)")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import aflitters  # noqa: E402 (from the build tree named on the command line)

    runner = os.path.join(args.build, "bin", "aflitters-sim")

    if args.only != "image":
        # 1. The step: both sides time 100000 steps from the same state, set up afresh each time,
        # taking turns so that a busy moment of the machine falls on both.
        steps = 100000
        natives, pythons = [], []
        for _ in range(args.repeat):
            done = subprocess.run([os.path.join(args.build, "bench", "aflitters-bench"),
                                   f"--benchmark_filter=BM_Steps/{steps}$",
                                   "--benchmark_repetitions=3", "--benchmark_format=json"],
                                  capture_output=True, check=True, text=True)
            natives += [b["real_time"] * 1e-3 for b in json.loads(done.stdout)["benchmarks"]
                        if b.get("run_type") == "iteration"]  # milliseconds
            for _ in range(3):
                world = aflitters.World(seed=12345)
                world.step(1000)
                pythons.append(best(1, lambda: world.step(steps)))
        native, python = statistics.median(natives) / steps, statistics.median(pythons) / steps
        print(f"step: C++ {native * 1e9:7.1f} ns   "
              f"World.step({steps}) {python * 1e9:7.1f} ns/step   "
              f"(medians of {len(natives)})   {verdict(python, native)}")

        # 2. Sweeps, the runner writing to /dev/null and the package returning a DataFrame.
        sweeps = {
            "summary": (["--food-gain", "0:50:5", "--win-prize", "-20:20:10", "--runs", "4",
                         "--summary"],
                        dict(food_gain=range(0, 51, 5), win_prize=range(-20, 21, 10), runs=4,
                             summary=True)),
            "rows every 10": (["--food-gain", "0:50:10", "--runs", "8", "--every", "10"],
                              dict(food_gain=range(0, 51, 10), runs=8, every=10)),
        }
        jobs = 8
        for name, (options, keywords) in sweeps.items():
            command = [runner, "--seed", "1", "--steps", "20000", "--jobs", str(jobs), "--quiet",
                       *options]
            natives, pythons = [], []
            for _ in range(args.repeat):
                natives.append(best(1, lambda: subprocess.run(command, stdout=subprocess.DEVNULL,
                                                              check=True)))
                pythons.append(best(1, lambda: aflitters.sweep(1, 20000, jobs=jobs, progress=False,
                                                               **keywords)))
            native, python = statistics.median(natives), statistics.median(pythons)
            print(f"sweep {name:14}: runner {native:7.3f} s   aflitters.sweep {python:7.3f} s   "
                  f"(medians of {len(natives)}, {jobs} jobs)   {verdict(python, native)}")

        # 3. Ctrl-C: SIGINT from another thread a moment into a long sweep.
        latencies = []
        for _ in range(args.repeat):
            sent = []

            def interrupt():
                time.sleep(0.3)
                sent.append(time.perf_counter())
                os.kill(os.getpid(), signal.SIGINT)

            helper = threading.Thread(target=interrupt)
            helper.start()
            try:
                aflitters.sweep(1, 10**9, runs=64, summary=True, progress=False)
            except KeyboardInterrupt:
                latencies.append(time.perf_counter() - sent[0])
            helper.join()
        print(f"Ctrl-C to KeyboardInterrupt: worst {max(latencies) * 1e3:.1f} ms of "
              f"{len(latencies)}"
              f" ({'within' if max(latencies) < 0.5 else 'NOT within'} half a second)")
    if args.only != "engine":
        # 4. A picture against a step of the default world: each the median of calls in batches.
        world = aflitters.World(seed=12345)
        world.step(1000)
        batch = 200

        def per_call(call):
            return statistics.median(best(1, lambda: [call() for _ in range(batch)]) / batch
                                     for _ in range(args.repeat))

        step = per_call(lambda: world.step(1))
        for name, arguments in (("305 x 193 (a pixel a cell)", {}),
                                ("640 x 400", dict(width=640, height=400)),
                                ("1600 x 1000 by health", dict(width=1600, height=1000,
                                                               colour="health"))):
            image = per_call(lambda: world.image(**arguments))
            print(f"World.image {name:27}: {image * 1e6:8.1f} us   World.step(1) "
                  f"{step * 1e6:6.2f} us   ({image / step:6.1f} steps' time)")


if __name__ == "__main__":
    main()

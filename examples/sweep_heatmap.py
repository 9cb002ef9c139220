#!/usr/bin/python3
"""Sweeps food gain against win prize with aflitters and draws the mean life level as a heat map.

    PYTHONPATH=build/dev/python examples/sweep_heatmap.py -o heatmap.png

Each of the 6 x 5 parameter sets runs --runs times (different seeds); a cell shows the mean
over those runs of each run's mean life level. --csv also keeps the summary table.
"""
import argparse

import aflitters
from aflitters.plot import heatmap


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default="heatmap.png", help="the picture (.png, .svg)")
    parser.add_argument("--seed", type=int, default=7, help="base seed of the sweep")
    parser.add_argument("--steps", type=int, default=2000, help="steps of each run")
    parser.add_argument("--runs", type=int, default=3, help="runs of each parameter set")
    parser.add_argument("--csv", help="also write the summary table here")
    args = parser.parse_args()

    summary = aflitters.sweep(args.seed, args.steps, food_gain=range(0, 51, 10),
                              win_prize=range(-20, 21, 10), runs=args.runs, summary=True)
    if args.csv:
        summary.to_csv(args.csv, index=False)
    fig = heatmap(summary, x="food_gain", y="win_prize", value="mean_life_level")
    fig.savefig(args.output)
    print(f"{args.output}: {len(summary)} runs of {args.steps} steps")


if __name__ == "__main__":
    main()

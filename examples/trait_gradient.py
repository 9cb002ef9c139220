#!/usr/bin/python3
"""Seeds a population with a strength gradient across the garden and watches it even out.

    PYTHONPATH=build/dev/python examples/trait_gradient.py -o gradient.png

The flitters of a seeded world get a strength that rises from 0 at the garden's left edge to
--top at its right edge (their other traits and places stay as set up); the world then runs,
and every --every steps the script prints the mean strength of the flitters in the left and
the right half and the spread over all of them. -o also draws the three as lines.
"""
import argparse

import numpy as np

import aflitters


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=7, help="seed of the world")
    parser.add_argument("--flitters", type=int, default=200, help="flitters in the garden")
    parser.add_argument("--top", type=float, default=2.0, help="strength at the right edge")
    parser.add_argument("--steps", type=int, default=3000, help="steps to watch")
    parser.add_argument("--every", type=int, default=500, help="steps between two lines")
    parser.add_argument("-o", "--output", help="also draw the figures (.png, .svg)")
    args = parser.parse_args()

    world = aflitters.World(seed=args.seed, flitters=args.flitters, food=300, food_gain=20)
    flitters = world.flitters
    flitters["strength"] = args.top * flitters["x"] / (world.width - 1)
    world.set_flitters(flitters)

    steps, left, right, spread = [], [], [], []
    print("step,left_strength,right_strength,sd_strength")
    while True:
        f = world.flitters
        west = f["x"] < world.width / 2
        steps.append(world.steps)
        left.append(f["strength"][west].mean() if west.any() else np.nan)
        right.append(f["strength"][~west].mean() if (~west).any() else np.nan)
        spread.append(f["strength"].std())
        print(f"{steps[-1]},{left[-1]:.6f},{right[-1]:.6f},{spread[-1]:.6f}")
        if world.steps >= args.steps:
            break
        world.step(min(args.every, args.steps - world.steps))

    if args.output:
        from matplotlib.figure import Figure
        fig = Figure(figsize=(7, 4))
        ax = fig.add_subplot()
        ax.plot(steps, left, label="mean strength, left half")
        ax.plot(steps, right, label="mean strength, right half")
        ax.plot(steps, spread, label="standard deviation, all")
        ax.set_xlabel("step")
        ax.set_ylabel("strength")
        ax.legend()
        fig.savefig(args.output)


if __name__ == "__main__":
    main()

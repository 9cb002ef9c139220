#!/usr/bin/python3
"""Follows one line of descent through a run and draws a trait along it over time.

    PYTHONPATH=build/dev/python examples/lineage_trait.py -o lineage.png

The run keeps the ancestry of the flitters living at its end (aflitters.lineage with
living=True). From the longest-lived line's last flitter, parent after parent back to the
set-up, each ancestor's trait is drawn from its birth to its replacement; the whole
population's individuals are drawn faintly behind it. --csv also keeps the table.
"""
import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import aflitters  # noqa: E402


def line_of_descent(table, last):
    """The ids from the set-up's flitter down to last, parent after parent."""
    parents = dict(zip(table["id"], table["ancestor_list"]))
    line = [last]
    while parents[line[-1]] != "[]":
        line.append(int(parents[line[-1]].strip("[]")))
    return line[::-1]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output", default="lineage.png", help="the picture (.png, .svg)")
    parser.add_argument("--seed", type=int, default=7, help="seed of the run")
    parser.add_argument("--steps", type=int, default=20000, help="steps of the run")
    parser.add_argument("--trait", default="strength",
                        choices=["strength", "food_pull", "centre_pull"])
    parser.add_argument("--mutation", type=float, default=0.3, help="the variation's scale")
    parser.add_argument("--csv", help="also write the phylogeny table here")
    args = parser.parse_args()

    table = aflitters.lineage(args.seed, args.steps, living=True, food_gain=20,
                              mutation=args.mutation)
    if args.csv:
        table.to_csv(args.csv, index=False)
    ended = table["destruction_time"].fillna(args.steps)
    living = table[table["destruction_time"].isna()]
    deepest = living.loc[living["generation"].idxmax(), "id"]
    line = table.set_index("id").loc[line_of_descent(table, deepest)]

    fig, ax = plt.subplots(figsize=(8, 4.5))
    ax.hlines(table[args.trait], table["origin_time"], ended, color="0.8", linewidth=1)
    ax.hlines(line[args.trait], line["origin_time"], ended[table["id"].isin(line.index)].values,
              color="C0", linewidth=2, label=f"the line of #{deepest}")
    ax.set_xlabel("step")
    ax.set_ylabel(args.trait)
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.output)
    print(f"{args.output}: {len(line)} generations of #{deepest} among {len(table)} individuals")


if __name__ == "__main__":
    main()

"""Individuals, lineage tables and the rules' knobs from Python, against the runner."""
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import aflitters
from conftest import runner_output


def runner_lineage(tmp_path, *args):
    path = tmp_path / "lineage.csv"
    runner_output("--lineage", path, *args)
    return pd.read_csv(path)


def test_the_lineage_table_is_the_runners(tmp_path):
    args = dict(food_gain=20, mutation=0.5, contest="lost-prize")
    full = aflitters.lineage(5, 2000, **args)
    expected = runner_lineage(tmp_path, "--seed", 5, "--steps", 2000, "--food-gain", 20,
                              "--mutation", 0.5, "--contest", "lost-prize")
    pd.testing.assert_frame_equal(full, expected, check_exact=True)
    assert list(full.columns) == [
        "id", "ancestor_list", "blend_parent", "origin_time", "destruction_time", "generation",
        "strength", "food_pull", "centre_pull", "age", "meals", "children"]
    assert full["destruction_time"].isna().sum() == 20
    living = aflitters.lineage(5, 2000, living=True, **args)
    expected = runner_lineage(tmp_path, "--seed", 5, "--steps", 2000, "--food-gain", 20,
                              "--mutation", 0.5, "--contest", "lost-prize", "--lineage-of",
                              "living")
    pd.testing.assert_frame_equal(living, expected, check_exact=True)
    # The living and their ancestors, parent after parent, by id.
    parents = dict(zip(full["id"], full["ancestor_list"]))
    kept = set()
    for n in full[full["destruction_time"].isna()]["id"]:
        while n not in kept:
            kept.add(n)
            if parents[n] == "[]":
                break
            n = int(parents[n].strip("[]"))
    filtered = full[full["id"].isin(kept)].sort_values("id").reset_index(drop=True)
    pd.testing.assert_frame_equal(living, filtered, check_exact=True)


def test_a_world_keeps_its_lineage_and_names_its_flitters():
    world = aflitters.World(5, food_gain=20, mutation=0.5, contest="lost-prize", lineage=True)
    flitters = world.flitters
    assert list(flitters["id"]) == list(range(1, 21))
    assert (flitters["generation"] == 0).all()
    world.step(1000)
    world.step(1000)
    table = world.lineage
    pd.testing.assert_frame_equal(
        table, aflitters.lineage(5, 2000, food_gain=20, mutation=0.5, contest="lost-prize"),
        check_exact=True)
    living = table[table["destruction_time"].isna()]
    assert list(living["id"]) == list(world.flitters["id"])
    assert list(living["generation"]) == list(world.flitters["generation"])
    with pytest.raises(RuntimeError, match="keeps no lineage"):
        aflitters.World(5).lineage


def test_a_loaded_world_goes_on_naming_the_same_individuals(tmp_path):
    world = aflitters.World(8, food_gain=30, health_loss=3, lineage=True)
    world.step(700)
    world.save(tmp_path / "w.json")
    loaded = aflitters.World.load(tmp_path / "w.json", lineage=True)
    assert loaded.health_loss == 3 and loaded.contest == "symmetric"
    world.step(500)
    loaded.step(500)
    assert np.array_equal(loaded.flitters, world.flitters)
    # The table from the load on is the whole one's rows since then.
    whole = world.lineage
    since = loaded.lineage
    ended_since = whole[whole["destruction_time"] > 700]
    pd.testing.assert_frame_equal(
        since, pd.concat([ended_since, whole[whole["destruction_time"].isna()]],
                         ignore_index=True), check_exact=True, check_dtype=False)


def test_knobs_are_the_runners():
    knobs = dict(mutation=0.9, health_loss=4, offspring_health=60, food_amount=7,
                 contest="lost-prize")
    world = aflitters.World(3, food_gain=25, **knobs)
    world.step(600)
    row = aflitters.run(3, 600, food_gain=25, **knobs).iloc[-1]
    assert (world.avg_age, world.avg_health) == (row["avg_age"], row["avg_health"])
    world.health_loss = 1
    assert world.health_loss == 1
    swept = aflitters.sweep(3, 5, mutation=[0.1, 0.2], contest=["symmetric", "lost-prize"],
                            summary=True)
    assert list(swept.columns[:7]) == ["run", "seed", "food_gain", "win_prize", "lost_prize",
                                       "mutation", "contest"]
    assert list(swept["contest"]) == ["symmetric", "lost-prize"] * 2


@pytest.mark.parametrize("call,error,message", [
    (lambda: aflitters.World(1, mutation=1.5), ValueError,
     r"^mutation takes a number from 0 to 1, not 1\.5$"),
    (lambda: aflitters.World(1, health_loss=-1), ValueError, r"^health_loss takes a whole number"),
    (lambda: aflitters.World(1, contest="fair"), ValueError,
     r'^contest takes "symmetric" or "lost-prize", not \'fair\'$'),
    (lambda: aflitters.run(1, 5, food_amount=0), ValueError, r"^food_amount takes a whole number"),
    (lambda: aflitters.run(1, 5, mutation=[0.1, 0.2]), TypeError, r"^mutation takes one value"),
    (lambda: aflitters.sweep(1, 5, mutaton=0.1), TypeError, r"^no knob is called mutaton"),
    (lambda: aflitters.lineage(1, 5, living="yes"), TypeError, r"^living takes True or False"),
])
def test_bad_knobs_are_refused_by_name(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_lineage_example(tmp_path):
    script = os.path.join(os.environ["AFLITTERS_EXAMPLES"], "lineage_trait.py")
    picture, table = tmp_path / "lineage.png", tmp_path / "lineage.csv"
    done = subprocess.run([sys.executable, script, "--steps", "3000", "--seed", "4", "-o",
                           str(picture), "--csv", str(table)],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"{picture}: ")
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    pd.testing.assert_frame_equal(pd.read_csv(table),
                                  aflitters.lineage(4, 3000, living=True, food_gain=20),
                                  check_exact=True)

"""World.set_flitters and World.set_food: records written into a world, checked as the loader
checks a file and refused whole; an edited world steps, saves and loads like any other."""
import json

import numpy as np
import pytest

import aflitters


def world_at(steps=30):
    world = aflitters.World(seed=11, food_gain=20)
    world.step(steps)
    return world


def snapshot(world):
    return world.flitters.tobytes(), world.food.tobytes(), world.steps, world.step_count


def one(field, value, list_="flitters"):
    """The world's records with the first one's field changed."""
    def records(world):
        r = getattr(world, list_)
        r[field][0] = value
        return r
    return records


def clash_with_food(world):
    f = world.flitters
    f["x"][0], f["y"][0] = world.food["x"][3], world.food["y"][3]
    return f


def clash_with_flitter(world):
    f = world.food
    f["x"][2], f["y"][2] = world.flitters["x"][5], world.flitters["y"][5]
    return f


def tuples(world, change):
    rows = [tuple(r) for r in world.flitters.tolist()]
    rows[1] = change(rows[1])
    return rows


# (which setter, the records made from the world, error, message)
REFUSED = [
    ("flitters", lambda w: w.flitters[:0], ValueError,
     r'^set_flitters refused the records: "flitters" has 0 entries; this program\'s worlds have '
     r"at least 1$"),
    ("flitters", one("x", 305), ValueError,
     r"^set_flitters refused the records: flitters\[0\] stands on \(305, \d+\), outside the "
     r"305 x 193 garden$"),
    ("flitters", one("y", -1), ValueError, r"flitters\[0\] stands on \(\d+, -1\), outside"),
    ("flitters", lambda w: np.concatenate([w.flitters[:3], w.flitters[2:3]]), ValueError,
     r"^set_flitters refused the records: flitters\[2\] and flitters\[3\] stand on one cell "),
    ("flitters", clash_with_food, ValueError,
     r"^set_flitters refused the records: flitters\[0\] and food\[3\] stand on one cell "),
    ("food", clash_with_flitter, ValueError,
     r"^set_food refused the records: flitters\[5\] and food\[2\] stand on one cell "),
    ("flitters", one("strength", -0.5), ValueError,
     r"^flitters\[0\]\.strength is -0\.5; a trait is not negative$"),
    ("flitters", one("food_pull", np.inf), ValueError, r"^flitters\[0\]\.food_pull is not finite$"),
    ("flitters", one("centre_pull", np.nan), ValueError,
     r"^flitters\[0\]\.centre_pull is not finite$"),
    ("flitters", lambda w: tuples(w, lambda r: (r[0] + 0.5,) + r[1:]), TypeError,
     r"^flitters\[1\]\.x takes a whole number from -2147483648 to 2147483647, not float "),
    ("flitters", lambda w: tuples(w, lambda r: r[:2] + (2 ** 31,) + r[3:]), ValueError,
     r"^flitters\[1\]\.health takes a whole number from -2147483648 to 2147483647, "
     r"not 2147483648$"),
    ("flitters", lambda w: tuples(w, lambda r: r[:6]), TypeError,
     r"^flitters\[1\] is \(.*\); a record has the fields x, y, health, age, strength, "
     r"food_pull, centre_pull \(a tuple in that order or a dict\)$"),
    ("food", lambda w: [dict(x=1, y=1)], ValueError, r"^food\[0\] has no amount$"),
    ("food", lambda w: [dict(x=1, y=1, amount=3, colour=2)], ValueError,
     r"^food\[0\] has fields other than x, y, amount$"),
    ("food", lambda w: w.flitters, TypeError,
     r"^set_food takes a numpy structured array with the fields x, y, amount, .*; the array's "
     r"fields are \('x', 'y', 'health', "),
    ("food", lambda w: "x,y,amount", TypeError, r"^set_food takes .*, not 'x,y,amount'$"),
    ("food", lambda w: np.zeros((2, 3), dtype=np.int32), TypeError,
     r"^set_food takes .*, not an array of int32$"),
    # The garden must keep a cell free: 305 x 193 holds at most 58864 flitters beside 30 food.
    ("flitters", lambda w: [(i % 305, i // 305, 5, 0, 1.0, 1.0, 1.0)
                            for i in range(305 * 193 - 30)], ValueError,
     r"^set_flitters refused the records: (its garden|.*minimum)"),
]


@pytest.mark.parametrize("setter,records,error,message", REFUSED)
def test_bad_records_are_refused_whole(setter, records, error, message):
    world = world_at()
    before = snapshot(world)
    with pytest.raises(error, match=message):
        getattr(world, "set_" + setter)(records(world))
    assert snapshot(world) == before
    # ... and it goes on as a world that was never touched.
    untouched = world_at()
    world.step(50)
    untouched.step(50)
    assert snapshot(world) == snapshot(untouched)


def test_records_are_written_and_read_back():
    world = world_at()
    flitters = world.flitters[:5]
    flitters["strength"] = [0.0, 0.25, 0.5, 1.5, 1e300]
    flitters["health"][0] = -7
    world.set_flitters(flitters)
    assert world.flitters.tobytes() == flitters.tobytes()
    # Tuples in field order and dicts by name give the same world; fields may come in any
    # order in an array.
    as_tuples, as_dicts = world_at(), world_at()
    as_tuples.set_flitters([tuple(r) for r in flitters.tolist()])
    as_dicts.set_flitters([dict(zip(flitters.dtype.names, r)) for r in flitters.tolist()])
    reordered = world_at()
    reordered.set_flitters(flitters[["centre_pull", "x", "age", "y", "food_pull", "health",
                                     "strength"]])
    for other in (as_tuples, as_dicts, reordered):
        assert other.flitters.tobytes() == world.flitters.tobytes()
    food = world.food[:2]
    food["amount"] = [0, 2147483647]
    world.set_food(food)
    assert world.food.tobytes() == food.tobytes()


def test_an_edited_world_steps_saves_and_loads_like_any_other(runner, tmp_path):
    world = world_at()
    flitters = world.flitters
    flitters["strength"] = np.linspace(0.0, 2.0, len(flitters))
    flitters["food_pull"] = 0.9
    world.set_flitters(flitters)
    food = world.food[:10]
    world.set_food(food)
    path = tmp_path / "edited.json"
    world.save(path)
    saved = json.loads(path.read_text())
    assert [f["strength"] for f in saved["flitters"]] == list(flitters["strength"])
    assert len(saved["food"]) == 10
    loaded = aflitters.World.load(path)
    assert snapshot(loaded) == snapshot(world)
    # The runner goes on from the edited world's file exactly as the edited world does.
    rows = runner.trace("--load", path, "--steps", 200, "--every", 200)
    world.step(200)
    loaded.step(200)
    assert snapshot(loaded) == snapshot(world)
    assert [tuple(f.values()) for f in rows[-1]["flitters"]] == world.flitters.tolist()
    assert [tuple(f.values()) for f in rows[-1]["food"]] == world.food.tolist()

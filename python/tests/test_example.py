"""The example script runs its sweep and writes its heat map."""
import io
import os
import subprocess
import sys

import pandas as pd

import aflitters


def test_sweep_heatmap_example(runner, tmp_path):
    script = os.path.join(os.environ["AFLITTERS_EXAMPLES"], "sweep_heatmap.py")
    picture, table = tmp_path / "heatmap.png", tmp_path / "summary.csv"
    done = subprocess.run([sys.executable, script, "--steps", "150", "--runs", "2", "--seed", "21",
                           "-o", str(picture), "--csv", str(table)],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"{picture}: 60 runs of 150 steps\n"
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    expected = runner.csv("--seed", 21, "--steps", 150, "--food-gain", "0:50:10", "--win-prize",
                          "-20:20:10", "--runs", 2, "--summary")
    pd.testing.assert_frame_equal(pd.read_csv(table), expected, check_exact=True)


def test_trait_gradient_example(tmp_path):
    script = os.path.join(os.environ["AFLITTERS_EXAMPLES"], "trait_gradient.py")
    picture = tmp_path / "gradient.png"
    done = subprocess.run([script, "--steps", "400", "--every", "200", "--seed", "3",
                           "-o", str(picture)], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    table = pd.read_csv(io.StringIO(done.stdout))
    assert list(table.columns) == ["step", "left_strength", "right_strength", "sd_strength"]
    assert list(table["step"]) == [0, 200, 400]
    # Set up as a gradient: the right half is the stronger one, by about half the top value.
    first = table.iloc[0]
    assert 0.6 < first["right_strength"] - first["left_strength"] < 1.4
    # The same world edited by hand and stepped gives the lines the script printed.
    world = aflitters.World(seed=3, flitters=200, food=300, food_gain=20)
    f = world.flitters
    f["strength"] = 2.0 * f["x"] / (world.width - 1)
    world.set_flitters(f)
    world.step(400)
    assert abs(world.flitters["strength"].std() - table.iloc[-1]["sd_strength"]) < 1e-6
    assert picture.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")

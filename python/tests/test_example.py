"""The example script runs its sweep and writes its heat map."""
import os
import subprocess
import sys

import pandas as pd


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

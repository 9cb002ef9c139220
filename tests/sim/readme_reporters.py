"""Runs the README's reporter examples as a new user would: each shell block with the built
runner first on PATH, in a scratch folder, and each Python block after it, then checks what the
user got. Usage: readme_reporters.py README.md BIN_DIR"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # no display: the plot is drawn into memory


def blocks(readme):
    """The fenced code blocks of the reporters' section, as (language, text)."""
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    start = text.index("### Reporters: `--columns` and `--agents`")
    section = text[start : text.index("\n## ", start)]
    found = []
    parts = section.split("```")
    for i in range(1, len(parts), 2):
        language, _, body = parts[i].partition("\n")
        found.append((language.strip(), body))
    return found


def documented_columns(readme):
    """The column names the reporters' table lists, in its order."""
    text = pathlib.Path(readme).read_text(encoding="utf-8")
    start = text.index("### Reporters: `--columns` and `--agents`")
    section = text[start : text.index("\n## ", start)]
    names = []
    for row in section.splitlines():
        if row.startswith("| `"):
            names += re.findall(r"`([a-z_]+)`", row.split("|")[1])
    return names


def main(readme, bin_dir):
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    # The table names every column the runner accepts, and no other.
    refused = subprocess.run(["aflitters-sim", "--columns", "?"], env=env, capture_output=True,
                             text=True)
    assert refused.returncode == 2, refused
    accepted = refused.stderr.strip().split("; the columns are ")[1].split(", ")
    assert sorted(documented_columns(readme)) == sorted(accepted), (
        documented_columns(readme), accepted)
    namespace = {}
    examples = blocks(readme)
    assert [lang for lang, _ in examples] == ["sh", "python", "sh", "python"], examples
    with tempfile.TemporaryDirectory() as scratch:
        os.chdir(scratch)
        for language, body in examples:
            if language == "sh":
                subprocess.run(["bash", "-euo", "pipefail", "-c", body], env=env, check=True)
            else:
                exec(compile(body, readme, "exec"), namespace)

        drift = namespace["drift"]
        assert list(drift.columns) == [
            "step", "mean_strength", "sd_strength", "births", "meals"], list(drift.columns)
        assert list(drift["step"]) == list(range(0, 20001, 100))
        assert str(drift["mean_strength"].dtype) == "float64"
        assert str(drift["births"].dtype) == "int64"
        assert (drift["sd_strength"] >= 0).all()
        assert drift.loc[0, "births"] == 0 and drift.loc[0, "meals"] == 0
        assert drift["births"].sum() > 0 and drift["meals"].sum() > 0
        # The plot has one line per trait column, each through every row.
        axes = matplotlib.pyplot.gca()
        lines = axes.get_lines()
        assert [line.get_label() for line in lines] == ["mean_strength", "sd_strength"]
        assert all(len(line.get_xdata()) == 201 for line in lines)
        # ... and is saved where the user finds it.
        with open("drift.png", "rb") as picture:
            assert picture.read(8) == b"\x89PNG\r\n\x1a\n"

        agents = namespace["agents"]
        assert list(agents.columns) == [
            "step", "flitter", "x", "y", "health", "age", "strength", "food_pull",
            "centre_pull", "id", "generation"], list(agents.columns)
        described = agents.groupby("step").strength.describe()
        assert list(described.index) == list(range(0, 1001, 100))
        assert (described["count"] == 20).all()
        assert list(agents[agents.step == 0].flitter) == list(range(1, 21))
        assert list(agents[agents.step == 0].id) == list(range(1, 21))
        assert (agents[agents.step == 0].generation == 0).all()
    print("readme_reporters: the README's reporter examples ran and gave what they describe")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

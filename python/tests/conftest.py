"""What the package's tests share: the runner of the build tree as the reference."""
import io
import json
import os
import subprocess

import pandas as pd
import pytest


def _runner_path():
    path = os.environ.get("AFLITTERS_SIM")
    if not path:
        pytest.fail("AFLITTERS_SIM must name the aflitters-sim to compare with (ctest sets it)")
    return path


def runner_output(*args):
    """Standard output of aflitters-sim with the arguments, which must succeed."""
    done = subprocess.run([_runner_path(), "--quiet", *map(str, args)], capture_output=True,
                          check=False)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def runner_csv(*args):
    """The runner's CSV output for the arguments, as pandas reads it."""
    return pd.read_csv(io.BytesIO(runner_output(*args)))


def runner_trace(*args):
    """The runner's --trace rows for the arguments, each a parsed JSON object."""
    return [json.loads(line) for line in runner_output("--trace", *args).splitlines()]


@pytest.fixture
def runner():
    """The reference runner's helpers: output, csv and trace."""
    class Runner:
        output = staticmethod(runner_output)
        csv = staticmethod(runner_csv)
        trace = staticmethod(runner_trace)
    return Runner

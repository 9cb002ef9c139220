"""An interpreter the package was not built for gets one line naming both interpreters."""
import os
import subprocess
import sys
import venv

import aflitters
from aflitters import _build


def test_the_interpreter_it_was_built_for_imports_it():
    assert os.path.realpath(sys.executable) == os.path.realpath(_build.INTERPRETER)
    assert _build.VERSION == f"{sys.version_info[0]}.{sys.version_info[1]}"
    assert aflitters.World(seed=1).seed == 1


def test_another_interpreter_is_told_which_one_to_use(tmp_path):
    # A virtual environment of its own sees none of Debian's pandas or numpy, as a pyenv or
    # venv interpreter on a user's PATH does not.
    venv.create(tmp_path / "venv", with_pip=False)
    python = tmp_path / "venv" / "bin" / "python"
    environment = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(aflitters.__file__)))
    done = subprocess.run([str(python), "-c", "import aflitters"], capture_output=True, text=True,
                          env=environment, check=False)
    assert done.returncode == 1
    last = done.stderr.splitlines()[-1]
    version = f"{sys.version_info[0]}.{sys.version_info[1]}"
    assert last == (f"ImportError: aflitters was built for {_build.INTERPRETER} (Python "
                    f"{_build.VERSION}) and is imported by {python} (Python {version}), which "
                    f"cannot load it (No module named 'pandas'); run it with "
                    f"{_build.INTERPRETER}"), done.stderr

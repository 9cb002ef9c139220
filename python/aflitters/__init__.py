"""ALife Flitters from Python: the model's worlds, runs and sweeps of the C++ engine, plots.

``World`` is one world of the model, stepped in C++. The package shares its model with the
programs ``aflitters`` and ``aflitters-sim``: ``World(seed=7).step(1000)`` is the world that
``aflitters-sim --seed 7 --steps 1000`` ends with. ``aflitters.plot`` draws the tables.
"""
from ._core import World, __version__

__all__ = ["World", "__version__"]

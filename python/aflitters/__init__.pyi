# Type hints of the package aflitters (the extension module and the Python layer over it).
import os
from typing import Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str

class World:
    def __init__(self, seed: Optional[int] = None, width: int = 305, height: int = 193,
                 food_gain: int = 0, win_prize: int = 10, lost_prize: int = -10,
                 flitters: int = 20, food: int = 30, lineage: bool = False,
                 mutation: float = 0.3, health_loss: int = 2, offspring_health: int = 100,
                 food_amount: int = 20, contest: str = "symmetric") -> None: ...
    def step(self, n: int = 1) -> None: ...
    def save(self, path: Union[str, os.PathLike[str]]) -> None: ...
    @staticmethod
    def load(path: Union[str, os.PathLike[str]], lineage: bool = False) -> World: ...
    @property
    def seed(self) -> Optional[int]: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def step_count(self) -> int: ...
    @property
    def steps(self) -> int: ...
    @property
    def food_centre(self) -> Tuple[int, int]: ...
    @property
    def avg_age(self) -> int: ...
    @property
    def avg_health(self) -> int: ...
    @property
    def flitters(self) -> npt.NDArray[np.void]: ...
    @property
    def food(self) -> npt.NDArray[np.void]: ...
    @property
    def lineage(self) -> pd.DataFrame: ...
    food_gain: int
    win_prize: int
    lost_prize: int
    mutation: float
    health_loss: int
    offspring_health: int
    food_amount: int
    contest: str

Values = Union[int, Sequence[int], range]

def run(seed: Optional[int], steps: int, every: int = 1,
        columns: Union[None, str, Sequence[str]] = None,
        *, food_gain: int = 0, win_prize: int = 10, lost_prize: int = -10, width: int = 305,
        height: int = 193, flitters: int = 20, food: int = 30, mutation: float = 0.3,
        health_loss: int = 2, offspring_health: int = 100, food_amount: int = 20,
        contest: str = "symmetric") -> pd.DataFrame: ...
def lineage(seed: Optional[int], steps: int, living: bool = False, *, food_gain: int = 0,
            win_prize: int = 10, lost_prize: int = -10, width: int = 305, height: int = 193,
            flitters: int = 20, food: int = 30, mutation: float = 0.3, health_loss: int = 2,
            offspring_health: int = 100, food_amount: int = 20,
            contest: str = "symmetric") -> pd.DataFrame: ...
def sweep(seed: Optional[int], steps: int, food_gain: Values = 0, win_prize: Values = 10,
          lost_prize: Values = -10, runs: int = 1, summary: bool = False, every: int = 1,
          columns: Union[None, str, Sequence[str]] = None, jobs: Optional[int] = None,
          shard: Optional[Tuple[int, int]] = None, width: int = 305, height: int = 193,
          progress: Optional[bool] = None, flitters: Values = 20,
          food: Values = 30, mutation: Union[float, Sequence[float]] = 0.3,
          health_loss: Values = 2, offspring_health: Values = 100, food_amount: Values = 20,
          contest: Union[str, Sequence[str]] = "symmetric") -> pd.DataFrame: ...
def agents(seed: Optional[int], steps: int, every: int = 1, food_gain: Values = 0,
           win_prize: Values = 10, lost_prize: Values = -10, runs: int = 1,
           jobs: Optional[int] = None, shard: Optional[Tuple[int, int]] = None, width: int = 305,
           height: int = 193, progress: Optional[bool] = None, flitters: Values = 20,
           food: Values = 30, mutation: Union[float, Sequence[float]] = 0.3,
           health_loss: Values = 2, offspring_health: Values = 100, food_amount: Values = 20,
           contest: Union[str, Sequence[str]] = "symmetric") -> pd.DataFrame: ...

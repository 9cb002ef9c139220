# Type hints of the package aflitters (the extension module and the Python layer over it).
import os
from typing import Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt
import pandas as pd

from . import distributed as distributed, plot as plot

__version__: str

class World:
    def __init__(self, seed: Optional[int] = None, width: int = ..., height: int = ...,
                 food_gain: int = ..., win_prize: int = ..., lost_prize: int = ...,
                 flitters: int = ..., food: int = ..., lineage: bool = False,
                 mutation: float = ..., health_loss: int = ..., offspring_health: int = ...,
                 food_amount: int = ..., contest: str = ...) -> None: ...
    def step(self, n: int = 1) -> None: ...
    def save(self, path: Union[str, os.PathLike[str]]) -> None: ...
    @staticmethod
    def load(path: Union[str, os.PathLike[str]], lineage: bool = False) -> World: ...
    @property
    def seed(self) -> Optional[int]: ...
    @property
    def written_by(self) -> Optional[str]: ...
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
    def image(self, width: Optional[int] = None, height: Optional[int] = None,
              colour: str = "kind",
              region: Optional[Tuple[float, float, float, float]] = None
              ) -> npt.NDArray[np.uint8]: ...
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
        *, food_gain: int = ..., win_prize: int = ..., lost_prize: int = ..., width: int = ...,
        height: int = ..., flitters: int = ..., food: int = ..., mutation: float = ...,
        health_loss: int = ..., offspring_health: int = ..., food_amount: int = ...,
        contest: str = ...) -> pd.DataFrame: ...
def lineage(seed: Optional[int], steps: int, living: bool = False, *, food_gain: int = ...,
            win_prize: int = ..., lost_prize: int = ..., width: int = ..., height: int = ...,
            flitters: int = ..., food: int = ..., mutation: float = ..., health_loss: int = ...,
            offspring_health: int = ..., food_amount: int = ...,
            contest: str = ...) -> pd.DataFrame: ...
def sweep(seed: Optional[int], steps: int, food_gain: Values = ..., win_prize: Values = ...,
          lost_prize: Values = ..., runs: int = 1, summary: bool = False, every: int = 1,
          columns: Union[None, str, Sequence[str]] = None, jobs: Optional[int] = None,
          shard: Optional[Tuple[int, int]] = None, width: int = ..., height: int = ...,
          progress: Optional[bool] = None, flitters: Values = ...,
          food: Values = ..., mutation: Union[float, Sequence[float]] = ...,
          health_loss: Values = ..., offspring_health: Values = ..., food_amount: Values = ...,
          contest: Union[str, Sequence[str]] = ...) -> pd.DataFrame: ...
def agents(seed: Optional[int], steps: int, every: int = 1, food_gain: Values = ...,
           win_prize: Values = ..., lost_prize: Values = ..., runs: int = 1,
           jobs: Optional[int] = None, shard: Optional[Tuple[int, int]] = None, width: int = ...,
           height: int = ..., progress: Optional[bool] = None, flitters: Values = ...,
           food: Values = ..., mutation: Union[float, Sequence[float]] = ...,
           health_loss: Values = ..., offspring_health: Values = ..., food_amount: Values = ...,
           contest: Union[str, Sequence[str]] = ...) -> pd.DataFrame: ...
def video(seed: Union[None, int, World], steps: int, path: Union[str, os.PathLike[str]],
          every: int = 1, colour: str = "kind",
          size: Optional[Tuple[Optional[int], Optional[int]]] = (640, 400),
          region: Optional[Tuple[float, float, float, float]] = None, frame_rate: int = 25,
          *, food_gain: int = ..., win_prize: int = ..., lost_prize: int = ..., width: int = ...,
          height: int = ..., flitters: int = ..., food: int = ..., mutation: float = ...,
          health_loss: int = ..., offspring_health: int = ..., food_amount: int = ...,
          contest: str = ...) -> World: ...

"""Sweeps of ALife Flitters on a Dask ``distributed`` cluster."""

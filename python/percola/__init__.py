"""percola from Python: cases, runs, sweeps and fits of the infiltration
simulator, with the same libraries (and the same numbers) as the percola
program's batch commands.

    import percola
    case = percola.Case(condSat=5e-6, pondDepth=20)
    result = percola.run(case)
    result.volumes          # pandas.DataFrame, the columns of volumes.csv
    result.fields           # xarray.Dataset, the variables of fields.nc
    table = percola.sweep(case, vary={"condSat": [1e-6, 5e-6]}, times=[600])

numpy is required; pandas and xarray are used when they are installed
(without pandas, tables are dicts of numpy arrays; without xarray,
Result.fields raises ModuleNotFoundError).
"""

import csv
import io
import json
import math
import numbers
import os
import re
import tempfile
import tomllib

import numpy

from . import _percola

try:
    import pandas
except ImportError:  # tables become dicts of numpy arrays
    pandas = None

try:
    import xarray
except ImportError:  # Result.fields says what is missing
    xarray = None

__all__ = ["Case", "read_case", "run", "Result", "RunError", "sweep", "fit", "FitResult"]


# --- TOML text of keyword arguments -----------------------------------------

_BARE_KEY = re.compile(r"^[A-Za-z0-9_-]+$")


def _toml_key(key):
    key = str(key)
    return key if _BARE_KEY.match(key) else json.dumps(key)


def _toml_value(value, key):
    """A TOML value for value; TypeError naming key for what TOML cannot hold."""
    if isinstance(value, numpy.generic):
        value = value.item()
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        v = float(value)
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return repr(v)
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, os.PathLike):
        return json.dumps(os.fspath(value))
    if isinstance(value, dict):
        return "{ " + ", ".join(f"{_toml_key(k)} = {_toml_value(v, f'{key}.{k}')}" for k, v in value.items()) + " }"
    if isinstance(value, (list, tuple, numpy.ndarray)):
        return "[" + ", ".join(_toml_value(v, key) for v in value) + "]"
    raise TypeError(f"{key}: a {type(value).__name__} cannot be an input's value")


def _toml_lines(mapping):
    return "".join(f"{_toml_key(k)} = {_toml_value(v, k)}\n" for k, v in mapping.items())


# --- cases -------------------------------------------------------------------

class Case:
    """The inputs of one run, checked exactly as a case file is.

    Case(**inputs) takes any key of a case file (condSat=5e-6, pondDepth=20,
    periodStep=[60, 115, 120, 135], ...); a key left out takes its default.
    A key that is unknown or a value that a case file would refuse raises
    ValueError naming the key (its .key attribute holds it).
    """

    def __init__(self, **inputs):
        self._inputs = _percola.case_from_toml(_toml_lines(inputs))

    @classmethod
    def _wrap(cls, handle):
        case = cls.__new__(cls)
        case._inputs = handle
        return case

    def to_toml(self):
        """The case file's text: every input, commented; read_case reads it back."""
        return self._inputs.to_toml()

    @property
    def inputs(self):
        """Every input as a dict (the case file's keys and values)."""
        return tomllib.loads(self.to_toml())

    @property
    def warnings(self):
        """Combinations of inputs that run but make no physical sense."""
        return list(self._inputs.warnings)

    def replace(self, **changes):
        """A new Case: these inputs, with changes set."""
        return Case(**{**self.inputs, **changes})

    def __eq__(self, other):
        return isinstance(other, Case) and self.to_toml() == other.to_toml()

    def __repr__(self):
        return "percola.Case(" + ", ".join(f"{k}={v!r}" for k, v in self.inputs.items()) + ")"


def read_case(path):
    """Reads and checks a case file (TOML) as `percola run` does.

    path  the file's name (str or path-like)

    Raises ValueError naming the file, line, column and key of a value the
    file may not hold.
    """
    return Case._wrap(_percola.read_case(os.fspath(path)))


def _as_case(case):
    if isinstance(case, Case):
        return case
    if isinstance(case, (str, os.PathLike)):
        return read_case(case)
    raise TypeError(f"a case is a percola.Case or a case file's name, not a {type(case).__name__}")


# --- one run -----------------------------------------------------------------

def _table(columns):
    """A DataFrame of the columns (a dict of arrays) when pandas is there."""
    return pandas.DataFrame(columns) if pandas is not None else columns


class Result:
    """What one run gives, as `percola run` writes it.

    volumes  the rows of volumes.csv (pandas.DataFrame; a dict of numpy
             arrays without pandas)
    fields   the states of fields.nc (xarray.Dataset), None when run with
             fields=False
    summary  the dict of summary.json
    write(dir, plots=True)  writes every batch output into dir
    """

    def __init__(self, outcome, fields):
        self._outcome = outcome
        self.volumes = _read_table(outcome.volumes_csv())
        self.summary = json.loads(outcome.summary_json())
        self._fields = None
        self._fields_missing = None
        if fields:
            if xarray is None:
                self._fields_missing = "Result.fields needs xarray (Debian: python3-xarray python3-netcdf4)"
            else:
                self._fields = _read_fields(outcome)

    @property
    def fields(self):
        if self._fields_missing:
            raise ModuleNotFoundError(self._fields_missing)
        return self._fields

    def write(self, dir, plots=True):
        """Writes the outputs of `percola run` into dir (made when missing):
        volumes.csv, printer.txt, fields.nc, summary.json and, with plots,
        volume.png, volume.svg and theta.png. Raises OSError when one cannot
        be written."""
        error = self._outcome.write(os.fspath(dir), bool(plots))
        if error:
            raise OSError(error)


def _read_fields(outcome):
    with tempfile.TemporaryDirectory(prefix="percola-") as folder:
        path = os.path.join(folder, "fields.nc")
        error = outcome.write_fields(path)
        if error:
            raise OSError(error)
        with xarray.open_dataset(path, engine="netcdf4") as ds:
            return ds.load()


class RunError(Exception):
    """A run-time error ended the run.

    code     the faithful scheme's run-time error number (percola run's exit
             status); None for the conservative scheme, which has none
    message  its text: for the conservative scheme the step that did not
             converge, its time and cell
    step     the faithful scheme's step it happened in (None: conservative)
    time     the conservative scheme's last good time in seconds (None:
             faithful, which counts steps)
    result   the partial Result: the steps run before the error
    """

    def __init__(self, code, message, step, time, result):
        super().__init__(f"Runtime error {code}: {message}")
        self.code = code
        self.message = message
        self.step = step
        self.time = time
        self.result = result


def run(case, fields=True):
    """Runs one case as `percola run` does and returns its Result.

    case    a percola.Case, or a case file's name (read with read_case)
    fields  True: gather the states into Result.fields (an xarray.Dataset
            with fields.nc's variables and attributes); False: leave them
            out (faster for many runs)

    Raises RunError (carrying the partial Result) when a run-time error ends
    the run, and KeyboardInterrupt when Ctrl-C stops it. The run goes on
    without the GIL, so other Python threads keep running.
    """
    case = _as_case(case)
    outcome = _percola.run(case._inputs)
    result = Result(outcome, fields)
    if outcome.failure is not None:
        code, message, step, time = outcome.failure
        raise RunError(code, message, step, time, result)
    return result


# --- sweeps ------------------------------------------------------------------

def _base_file(folder, base):
    path = os.path.join(folder, "base.toml")
    with open(path, "w", encoding="utf-8") as f:
        f.write(_as_case(base).to_toml())
    return path


def _without_own_files(error, folder):
    """The ValueError of a file the module wrote, its temporary names left out."""
    text = str(error)
    for name in ("base.toml", "measured.csv", "sweep.toml", "fit.toml"):
        path = os.path.join(folder, name)
        text = text.replace(" " + path + " ", " ").replace(path, name)
    refused = ValueError(text)
    refused.key = getattr(error, "key", "")
    return refused


def _read_table(text):
    if pandas is not None:
        return pandas.read_csv(io.StringIO(text), float_precision="round_trip")
    # Without pandas: a column of integers, of reals (empty: NaN) or of texts.
    rows = list(csv.reader(io.StringIO(text)))
    columns = {}
    for k, name in enumerate(rows[0]):
        values = [row[k] for row in rows[1:]]
        for kind in (int, float):
            try:
                columns[name] = numpy.array([kind(v) if v else math.nan for v in values],
                                            dtype=numpy.int64 if kind is int else float)
                break
            except ValueError:
                continue
        else:
            columns[name] = numpy.array(values)
    return columns


def _jobs(jobs):
    if jobs is None:
        return 0
    if isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral) or jobs < 1:
        raise ValueError(f"jobs must be an integer of at least 1, not {jobs!r}")
    return int(jobs)


def sweep(base, vary, mode="grid", samples=None, seed=None, times=None, jobs=None):
    """Runs one case over varied inputs as `percola sweep` does and returns the
    rows of sweep.csv (a pandas.DataFrame; a dict of numpy arrays without
    pandas).

    base     the case the runs start from: a percola.Case or a case file's name
    vary     maps an input's name to a list of values (a grid's axis) or to a
             range {"from": ..., "to": ..., "count": ..., "scale": "log"|"linear"},
             as the sweep file's [vary.NAME] table
    mode     "grid" (every combination of the values) or "lhs" (a Latin
             hypercube over the ranges)
    samples  the number of runs of an "lhs" sweep
    seed     the Latin hypercube's seed (the same seed, the same points)
    times    elapsed seconds whose volumes get a column each
    jobs     runs at once; None: as percola sweep chooses ($SLURM_CPUS_PER_TASK,
             else every core)

    A value the sweep file would refuse raises ValueError naming its key;
    Ctrl-C stops the sweep (no further run starts) and raises KeyboardInterrupt.
    """
    if not isinstance(vary, dict) or not vary:
        raise ValueError("vary: give at least one input, as {name: [values]} or {name: {\"from\": ..., ...}}")
    jobs = _jobs(jobs)
    with tempfile.TemporaryDirectory(prefix="percola-sweep-") as folder:
        lines = {"base": _base_file(folder, base), "mode": mode}
        if samples is not None:
            lines["samples"] = samples
        if seed is not None:
            lines["seed"] = seed
        if times is not None:
            lines["times"] = list(times)
        text = _toml_lines(lines)
        for name, how in vary.items():
            text += f"\n[vary.{_toml_key(name)}]\n"
            if isinstance(how, dict):
                text += f"range = {_toml_value(how, f'vary.{name}.range')}\n"
            else:
                text += f"values = {_toml_value(list(how), f'vary.{name}.values')}\n"
        path = os.path.join(folder, "sweep.toml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            table, _complete = _percola.sweep(path, jobs)
        except ValueError as e:
            raise _without_own_files(e, folder) from None
    return _read_table(table)


# --- fits --------------------------------------------------------------------

class FitResult:
    """What a fit gives.

    estimates        {name: value} at the best point found
    std_errors       {name: standard error or None where it cannot be had}
    correlation      the estimates' correlation matrix (a pandas.DataFrame
                     indexed by name; nested lists without pandas; None where
                     an entry cannot be had)
    not_identifiable the names the data cannot determine
    converged        whether the best fit can be trusted: it ended at a
                     smooth minimum by a tolerance, no estimate at a bound,
                     its rmse small against the data's range
    reason           why not (how the search ended when converged)
    advice           what to try when not converged
    starts           every start's outcome (the rows of fit_starts.csv)
    curves           elapsed_s, measured_m3, initial_m3, fitted_m3 at the
                     measured times
    rmse, iterations, evaluations (solver runs)
    fit_json         the dict of the fit.json `percola fit` writes
    """

    def __init__(self, d):
        names = list(d["names"])
        self.estimates = dict(zip(names, d["estimate"]))
        self.std_errors = dict(zip(names, d["std_error"]))
        corr = [list(row) for row in d["correlation"]]
        if pandas is not None:
            corr = pandas.DataFrame([[math.nan if v is None else v for v in row] for row in corr],
                                    index=names, columns=names)
        self.correlation = corr
        self.not_identifiable = list(d["not_identifiable"])
        self.converged = bool(d["converged"])
        self.reason = d["reason"]
        self.advice = d["advice"]
        self.starts = _read_table(d["starts_csv"]) if d["starts_csv"] else None
        self.end = d["end"]
        self.curves = _table({"elapsed_s": d["seconds"], "measured_m3": d["measured"],
                              "initial_m3": d["initial"], "fitted_m3": d["fitted"]})
        self.rmse = d["rmse"]
        self.iterations = d["iterations"]
        self.evaluations = d["evaluations"]
        self.fit_json = json.loads(d["fit_json"]) if d["fit_json"] else None

    def __repr__(self):
        return (f"percola.FitResult(estimates={self.estimates!r}, converged={self.converged!r}, "
                f"reason={self.reason!r})")


def _data_file(folder, data):
    if isinstance(data, (str, os.PathLike)):
        return os.path.abspath(os.fspath(data))
    if pandas is not None and isinstance(data, pandas.DataFrame):
        if {"elapsed_s", "volume_m3"} <= set(data.columns):
            seconds, volume = data["elapsed_s"], data["volume_m3"]
        else:
            seconds, volume = data.iloc[:, 0], data.iloc[:, 1]
    elif isinstance(data, dict):
        seconds, volume = data["elapsed_s"], data["volume_m3"]
    else:
        seconds, volume = data
    seconds = numpy.asarray(seconds, dtype=float)
    volume = numpy.asarray(volume, dtype=float)
    if seconds.shape != volume.shape or seconds.ndim != 1:
        raise ValueError("data: elapsed_s and volume_m3 must be two columns of the same length")
    path = os.path.join(folder, "measured.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write("elapsed_s,volume_m3\n")
        for t, v in zip(seconds, volume):
            f.write(f"{float(t)!r},{float(v)!r}\n")
    return path


def fit(base, data, estimate, jobs=None, **fit_keys):
    """Estimates inputs from a measured infiltration curve as `percola fit`
    does and returns a FitResult.

    base      the case: a percola.Case or a case file's name
    data      the measured curve: a CSV file's name (elapsed_s,volume_m3), a
              DataFrame with those columns, a dict of the two, or a pair of
              arrays (seconds, volumes)
    estimate  {name: {"initial": ..., "min": ..., "max": ..., "log": bool}},
              the fit file's [estimate] table
    jobs      solver runs at once; None: every core
    fit_keys  any other key of a fit file (volumeScale=, maxIterations=,
              relativeStep=, starts=, seed=, maxRelativeRmse=, ...), checked
              as the fit file's

    A fit that did not converge returns converged=False with its reason; it
    does not raise. Unusable input raises ValueError naming the key; Ctrl-C
    stops the fit and raises KeyboardInterrupt.
    """
    if not isinstance(estimate, dict) or not estimate:
        raise ValueError("estimate: give at least one input, as {name: {\"initial\": ..., \"min\": ..., \"max\": ...}}")
    jobs = _jobs(jobs)
    with tempfile.TemporaryDirectory(prefix="percola-fit-") as folder:
        lines = {"base": _base_file(folder, base), "data": _data_file(folder, data)}
        lines.update(fit_keys)
        text = _toml_lines(lines) + "\n[estimate]\n" + _toml_lines(estimate)
        path = os.path.join(folder, "fit.toml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        try:
            d = _percola.fit(path, jobs)
        except ValueError as e:
            raise _without_own_files(e, folder) from None
    return FitResult(d)

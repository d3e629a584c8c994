# The module and the percola program give the same numbers for the same
# inputs: one run's outputs, a sweep's table, a fit's estimates.
import json

import numpy
import pandas
import pandas.testing
import xarray
import xarray.testing

import percola


def read_csv(path):
    return pandas.read_csv(path, float_precision="round_trip")


def test_default_case_run_equals_percola_run(cli, tmp_path):
    cli("case", "default.toml")
    cli("run", "default.toml", "--out", "cli", "--quiet")
    result = percola.run(percola.read_case(tmp_path / "default.toml"))

    expected = read_csv(tmp_path / "cli" / "volumes.csv")
    assert list(result.volumes.columns) == list(expected.columns)
    pandas.testing.assert_frame_equal(result.volumes, expected, check_exact=True)

    summary = json.loads((tmp_path / "cli" / "summary.json").read_text())
    for s in (summary, result.summary):
        s.pop("wallSeconds", None)
    assert result.summary == summary

    with xarray.open_dataset(tmp_path / "cli" / "fields.nc", engine="netcdf4") as cli_fields:
        xarray.testing.assert_identical(result.fields, cli_fields.load())


def test_keyword_case_equals_its_case_file(cli, tmp_path):
    case = percola.Case(condSat=5e-6, pondDepth=20, periodStep=[60, 100, 120, 135])
    (tmp_path / "k.toml").write_text(case.to_toml())
    assert percola.read_case(tmp_path / "k.toml") == case
    assert case.inputs["condSat"] == 5e-6 and case.inputs["pondDepth"] == 20
    cli("run", "k.toml", "--out", "cli", "--quiet", "--no-plots")
    result = percola.run(case, fields=False)
    assert result.fields is None
    pandas.testing.assert_frame_equal(result.volumes, read_csv(tmp_path / "cli" / "volumes.csv"), check_exact=True)


def test_write_gives_the_files_of_percola_run(cli, tmp_path):
    case = percola.Case(condSat=4e-6)
    (tmp_path / "w.toml").write_text(case.to_toml())
    cli("run", "w.toml", "--out", "cli", "--quiet")
    percola.run(case).write(tmp_path / "module")
    for name in ("volumes.csv", "printer.txt"):
        assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
    for name in ("fields.nc", "summary.json", "volume.png", "volume.svg", "theta.png"):
        assert (tmp_path / "module" / name).stat().st_size > 0, name


SWEEPS = [
    # (sweep file's lines after base, the same as keyword arguments)
    ('times = [600, 3000]\n[vary.condSat]\nvalues = [1e-6, 3e-6, 8e-6]\n[vary.pondDepth]\nvalues = [10, 25]\n',
     dict(vary={"condSat": [1e-6, 3e-6, 8e-6], "pondDepth": [10, 25]}, times=[600, 3000])),
    ('mode = "lhs"\nsamples = 5\nseed = 7\n[vary.condSat]\nrange = { from = 1e-6, to = 1e-5, scale = "log" }\n'
     '[vary.thetaInitial]\nrange = { from = 0.08, to = 0.2 }\n',
     dict(mode="lhs", samples=5, seed=7,
          vary={"condSat": {"from": 1e-6, "to": 1e-5, "scale": "log"},
                "thetaInitial": {"from": 0.08, "to": 0.2}})),
]


def test_sweeps_equal_percola_sweep(cli, tmp_path):
    (tmp_path / "base.toml").write_text(percola.Case().to_toml())
    for k, (text, kwargs) in enumerate(SWEEPS):
        (tmp_path / f"s{k}.toml").write_text('base = "base.toml"\n' + text)
        cli("sweep", f"s{k}.toml", "--out", f"s{k}", "--quiet")
        expected = read_csv(tmp_path / f"s{k}" / "sweep.csv")
        table = percola.sweep(percola.read_case(tmp_path / "base.toml"), jobs=2, **kwargs)
        pandas.testing.assert_frame_equal(table, expected, check_exact=True)
        assert len(table) == (6 if k == 0 else 5)


def test_fit_equals_percola_fit(cli, tmp_path):
    truth = percola.run(percola.Case(condSat=4e-6), fields=False).volumes
    picked = truth.iloc[::20]
    picked[["elapsed_s", "volume_m3"]].to_csv(tmp_path / "measured.csv", index=False)
    (tmp_path / "base.toml").write_text(percola.Case().to_toml())
    (tmp_path / "f.toml").write_text(
        'base = "base.toml"\ndata = "measured.csv"\n[estimate]\n'
        'condSat = { initial = 2e-6, min = 1e-7, max = 1e-4, log = true }\n')
    done = cli("fit", "f.toml", "--out", "cli", check=False)
    assert done.returncode in (0, 1), done.stderr  # 1: not converged, the outputs still written
    expected = json.loads((tmp_path / "cli" / "fit.json").read_text())

    fitted = percola.fit(tmp_path / "base.toml", tmp_path / "measured.csv",
                         estimate={"condSat": {"initial": 2e-6, "min": 1e-7, "max": 1e-4, "log": True}})
    assert fitted.converged == (done.returncode == 0), (fitted.reason, done.stderr[-500:])
    assert fitted.rmse < numpy.sqrt(numpy.mean((fitted.curves["initial_m3"] - fitted.curves["measured_m3"]) ** 2))
    # The same numbers as fit.json, whichever way the data came in.
    assert fitted.fit_json == expected
    again = percola.fit(percola.read_case(tmp_path / "base.toml"), picked[["elapsed_s", "volume_m3"]],
                        estimate={"condSat": {"initial": 2e-6, "min": 1e-7, "max": 1e-4, "log": True}})
    assert again.estimates == fitted.estimates
    numpy.testing.assert_array_equal(again.curves["fitted_m3"], fitted.curves["fitted_m3"])
    assert list(fitted.correlation.index) == ["condSat"]


def test_fit_out_of_iterations_returns_unconverged(tmp_path):
    truth = percola.run(percola.Case(condSat=4e-6), fields=False).volumes.iloc[::20]
    fitted = percola.fit(percola.Case(), truth, maxIterations=1, starts=2,
                         estimate={"condSat": {"initial": 1e-6, "min": 1e-7, "max": 1e-4, "log": True},
                                   "thetaInitial": {"initial": 0.15, "min": 0.06, "max": 0.3}})
    assert fitted.converged is False
    assert fitted.reason and fitted.advice
    assert len(fitted.starts) == 2  # the rows of fit_starts.csv, one a start
    assert set(fitted.estimates) == {"condSat", "thetaInitial"}

# The conservative scheme from Python: a case of either scheme, checked as a
# case file is; the same outputs as percola run; a step that does not
# converge as a RunError with its time.
import json

import pandas
import pandas.testing
import pytest
import xarray
import xarray.testing

import percola

SHORT = dict(scheme="conservative", endTime=3600, fieldsInterval=1800)


def test_conservative_run_equals_percola_run(cli, tmp_path):
    case = percola.Case(**SHORT)
    assert case.inputs["scheme"] == "conservative"
    (tmp_path / "c.toml").write_text(case.to_toml())
    assert percola.read_case(tmp_path / "c.toml") == case
    cli("run", "c.toml", "--out", "cli", "--quiet")
    result = percola.run(case)
    expected = pandas.read_csv(tmp_path / "cli" / "volumes.csv", float_precision="round_trip")
    pandas.testing.assert_frame_equal(result.volumes, expected, check_exact=True)
    summary = json.loads((tmp_path / "cli" / "summary.json").read_text())
    for s in (summary, result.summary):
        s.pop("wallSeconds", None)
        s.pop("statistics", None)  # the solver's own timings
    assert result.summary == summary
    with xarray.open_dataset(tmp_path / "cli" / "fields.nc", engine="netcdf4") as cli_fields:
        xarray.testing.assert_identical(result.fields, cli_fields.load())


@pytest.mark.parametrize("inputs,key", [
    (dict(scheme="conservative", cellSize=0.03), "cellSize"),
    (dict(scheme="conservative", periodStep=[60, 115, 120, 135]), "periodStep"),
    (dict(scheme="sideways"), "scheme"),
])
def test_conservative_case_refuses_what_a_case_file_refuses(inputs, key):
    with pytest.raises(ValueError) as caught:
        percola.Case(**inputs)
    assert caught.value.key == key, str(caught.value)


def test_step_that_does_not_converge_raises_with_its_time():
    with pytest.raises(percola.RunError) as caught:
        percola.run(percola.Case(scheme="conservative", initialHead=-5.0, maxIterations=1, tolerance=1e-12,
                                 minTimeStep=300, maxTimeStep=300, endTime=3600))
    e = caught.value
    assert e.code is None and e.step is None
    assert 0 <= e.time < 3600
    assert e.message
    assert e.result.summary["runtimeError"]["time"] == e.time
    assert e.result.volumes["elapsed_s"].iloc[-1] <= e.time


def test_conservative_sweep_equals_percola_sweep(cli, tmp_path):
    # A base of the conservative scheme sweeps that scheme, as percola sweep
    # does (its rows end in mass_balance_error), never the faithful defaults.
    base = percola.Case(scheme="conservative", endTime=1200, cellSize=0.02)
    (tmp_path / "base.toml").write_text(base.to_toml())
    (tmp_path / "s.toml").write_text('base = "base.toml"\ntimes = [600]\n[vary.condSat]\nvalues = [1e-6, 3e-6]\n')
    cli("sweep", "s.toml", "--out", "s", "--quiet")
    expected = pandas.read_csv(tmp_path / "s" / "sweep.csv", float_precision="round_trip")
    table = percola.sweep(base, vary={"condSat": [1e-6, 3e-6]}, times=[600], jobs=2)
    pandas.testing.assert_frame_equal(table, expected, check_exact=True)
    assert list(table.columns)[-1] == "mass_balance_error"
    assert (table["status"] == "ok").all()
    assert table["first_unstable_step"].isna().all()

# What the module refuses, and how a run-time error reaches Python.
import pytest

import percola

BAD_CASES = [
    # (keyword arguments, the key the ValueError must name)
    ({"condSat": -1.0}, "condSat"),
    ({"thetaSat": float("inf")}, "thetaSat"),
    ({"pondDepth": True}, "pondDepth"),
    ({"pondDepth": 1000}, "pondDepth"),
    ({"pondDepth": "deep"}, "pondDepth"),
    ({"periodStep": [60, 115]}, "periodStep"),
    ({"condSatt": 1e-6}, "condSatt"),
]


@pytest.mark.parametrize("inputs,key", BAD_CASES)
def test_case_refuses_what_a_case_file_refuses(inputs, key, tmp_path):
    with pytest.raises(ValueError) as caught:
        percola.Case(**inputs)
    assert f"'{key}'" in str(caught.value)
    assert caught.value.key == key
    # The same inputs in a case file are refused for the same key, with their place.
    text = "".join(f"{k} = {percola._toml_value(v, k)}\n" for k, v in inputs.items())
    (tmp_path / "bad.toml").write_text(text)
    with pytest.raises(ValueError) as from_file:
        percola.read_case(tmp_path / "bad.toml")
    assert from_file.value.key == key
    assert "bad.toml:1:" in str(from_file.value)


def test_unknown_key_suggests_the_close_one():
    with pytest.raises(ValueError, match="condSat"):
        percola.Case(condsat=1e-6)


def test_missing_case_file():
    with pytest.raises(ValueError, match="no-such.toml"):
        percola.read_case("no-such.toml")


def test_run_time_error_carries_the_partial_result():
    with pytest.raises(percola.RunError) as caught:
        percola.run(percola.Case(condSat=1.0))
    e = caught.value
    assert e.code == 205
    assert "overflow" in e.message
    assert e.step >= 1 and e.time is None
    assert e.result.summary["runtimeError"]["code"] == 205
    assert len(e.result.volumes) == e.step - 1
    assert str(e) == f"Runtime error 205: {e.message}"


def test_run_time_error_before_the_first_step():
    with pytest.raises(percola.RunError) as caught:
        percola.run(percola.Case(periodStep=[0, 115, 120, 135]), fields=False)
    assert caught.value.code == 200 and caught.value.step == 0
    assert len(caught.value.result.volumes) == 0


BAD_SWEEPS = [
    (dict(vary={"condSat": {"from": 1e-6, "to": 1e-5}}), "vary.condSat.range"),
    (dict(vary={"condSat": [1e-6, -1.0]}), "condSat"),
    (dict(vary={"noSuchInput": [1.0]}), "noSuchInput"),
    (dict(vary={"condSat": [1e-6]}, mode="cubes"), "mode"),
    (dict(vary={"condSat": {"from": 1e-6, "to": 1e-5}}, mode="lhs"), "samples"),
    (dict(vary={"condSat": [1e-6]}, times=[-5]), "times"),
]


@pytest.mark.parametrize("kwargs,key", BAD_SWEEPS)
def test_sweep_refuses_what_a_sweep_file_refuses(kwargs, key):
    with pytest.raises(ValueError) as caught:
        percola.sweep(percola.Case(), **kwargs)
    assert key in str(caught.value)
    assert key in caught.value.key, caught.value.key
    assert "sweep.toml" not in str(caught.value)  # the module's own file is not the user's
    assert "percola-sweep-" not in str(caught.value)


BAD_FITS = [
    (dict(estimate={"condSat": {"initial": 1e-6, "min": 1e-5, "max": 1e-4}}), "condSat"),
    (dict(estimate={"noSuchInput": {"initial": 1, "min": 0, "max": 2}}), "noSuchInput"),
    (dict(estimate={"condSat": {"initial": 1e-6, "min": 1e-7, "max": 1e-4}}, volumeScale=-1), "volumeScale"),
    (dict(estimate={"condSat": {"initial": 1e-6, "min": 1e-7, "max": 1e-4}}, noSuchKey=1), "noSuchKey"),
]


@pytest.mark.parametrize("kwargs,key", BAD_FITS)
def test_fit_refuses_what_a_fit_file_refuses(kwargs, key):
    data = {"elapsed_s": [60.0, 120.0], "volume_m3": [1e-4, 2e-4]}
    with pytest.raises(ValueError) as caught:
        percola.fit(percola.Case(), data, **kwargs)
    assert key in str(caught.value)


def test_jobs_must_be_positive():
    with pytest.raises(ValueError, match="jobs"):
        percola.sweep(percola.Case(), vary={"condSat": [1e-6]}, jobs=0)


def test_outputs_that_cannot_be_written_raise_oserror(tmp_path):
    result = percola.run(percola.Case(condSat=5e-6))
    (tmp_path / "taken").write_text("a file, not a folder\n")
    with pytest.raises(OSError) as caught:
        result.write(tmp_path / "taken" / "out", plots=False)
    assert str(caught.value) == f"cannot create {tmp_path / 'taken' / 'out'}: Not a directory"
    # Written where it can be: nothing raised, every output there.
    result.write(tmp_path / "out", plots=False)
    assert (tmp_path / "out" / "volumes.csv").stat().st_size > 0

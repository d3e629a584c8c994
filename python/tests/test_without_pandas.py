# Without pandas and xarray the module still works on numpy alone: tables
# are dicts of numpy arrays with the same columns, and Result.fields says
# what is missing.
import os
import subprocess
import sys

SCRIPT = r"""
import sys
sys.modules["pandas"] = None   # as if not installed
sys.modules["xarray"] = None
import numpy
import percola
r = percola.run(percola.Case(condSat=5e-6))
assert isinstance(r.volumes, dict), type(r.volumes)
assert list(r.volumes) == ["step", "time_step_s", "elapsed_s", "volume_m3", "max_diffusion_number"]
assert all(isinstance(v, numpy.ndarray) for v in r.volumes.values())
assert r.volumes["volume_m3"][-1] == r.summary["finalVolume"]
try:
    r.fields
except ModuleNotFoundError as e:
    assert "xarray" in str(e)
else:
    raise AssertionError("fields without xarray")
t = percola.sweep(percola.Case(), vary={"condSat": [1e-6, 2e-6]}, times=[600])
assert list(t)[:3] == ["run", "condSat", "status"] and "volume_at_600s" in t, list(t)
assert all(isinstance(v, numpy.ndarray) and len(v) == 2 for v in t.values())
assert list(t["status"]) == ["ok", "ok"]
assert t["run"].tolist() == [1, 2] and t["run"].dtype == numpy.int64
print("numpy only: ok")
"""


def test_numpy_alone_is_enough():
    done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, env=os.environ,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    assert "numpy only: ok" in done.stdout

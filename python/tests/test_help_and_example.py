# help() documents every argument, and the README's worked example runs and
# draws its figure.
import inspect
import os
import pathlib
import subprocess
import sys

import pytest

import percola


@pytest.mark.parametrize("function", [percola.run, percola.sweep, percola.fit, percola.read_case])
def test_help_documents_every_argument(function):
    doc = inspect.getdoc(function)
    assert doc, function.__name__
    for name in inspect.signature(function).parameters:
        assert f"\n{name} " in "\n" + doc or f"{name}  " in doc, f"{function.__name__}: {name} undocumented"


def test_worked_example_draws_its_figure(tmp_path):
    example = pathlib.Path(os.environ["PCPORT_SOURCE_DIR"]) / "docs" / "examples" / "from_python.py"
    figure = tmp_path / "figure.png"
    done = subprocess.run([sys.executable, str(example), str(figure)], capture_output=True, text=True,
                          timeout=600, env=os.environ)
    assert done.returncode == 0, done.stderr
    assert figure.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert figure.stat().st_size > 10000
    assert "volume_at_3600s" in done.stdout and "final volume:" in done.stdout

# What every test of the module needs: the percola program the module is
# compared with, and a folder to work in.
import os
import subprocess

import pytest


@pytest.fixture
def percola_exe():
    exe = os.environ.get("PERCOLA_EXE")
    if not exe or not os.access(exe, os.X_OK):
        pytest.fail("PERCOLA_EXE must name the built percola program (ctest sets it)")
    return exe


@pytest.fixture
def cli(percola_exe, tmp_path):
    """cli(args...) runs percola in tmp_path; returns the CompletedProcess."""
    def call(*args, check=True):
        done = subprocess.run([percola_exe, *map(str, args)], cwd=tmp_path, capture_output=True, text=True,
                              timeout=600)
        if check and done.returncode != 0:
            pytest.fail(f"percola {' '.join(map(str, args))} ended with {done.returncode}: {done.stderr}")
        return done
    return call

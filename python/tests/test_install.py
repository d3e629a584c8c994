# cmake --install puts the package where Debian's interpreter looks for it
# under the configured prefix, and it imports from there.
import os
import pathlib
import subprocess
import sys
import sysconfig


def expected_folder(prefix):
    if prefix == "/usr":
        return sysconfig.get_path("platlib", "deb_system", vars={"base": "/usr", "platbase": "/usr"})
    if prefix == "/usr/local":
        return sysconfig.get_path("platlib", "posix_local", vars={"base": "/usr", "platbase": "/usr"})
    return sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})


def test_install_goes_where_the_interpreter_looks(tmp_path):
    build = os.environ["PCPORT_BUILD_DIR"]
    prefix = os.environ["PCPORT_INSTALL_PREFIX"]
    env = {**os.environ, "DESTDIR": str(tmp_path)}
    done = subprocess.run(["cmake", "--install", build], capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    folder = pathlib.Path(str(tmp_path) + expected_folder(prefix)) / "percola"
    assert (folder / "__init__.py").is_file(), sorted(str(p) for p in tmp_path.rglob("*.py"))
    assert list(folder.glob("_percola.cpython-*.so")), sorted(os.listdir(folder))
    if prefix in ("/usr", "/usr/local"):  # on the interpreter's own path
        assert expected_folder(prefix) in sys.path, sys.path
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(folder.parent)
    done = subprocess.run([sys.executable, "-c", "import percola; print(percola.__file__); "
                           "print(percola.run(percola.Case(), fields=False).summary['finalVolume'])"],
                          capture_output=True, text=True, env=env, cwd=tmp_path, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(str(folder)), done.stdout

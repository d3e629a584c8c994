# Ctrl-C (SIGINT) in Python stops a run, a sweep or a fit and raises
# KeyboardInterrupt, soon, in a process of its own; and while they run,
# other Python threads do too.
import os
import signal
import subprocess
import sys
import time

import pytest

LONG_WORK = {
    "sweep": "percola.sweep(percola.Case(), vary={'condSat': [1e-6 + k * 1e-8 for k in range(5000)]}, jobs=1)",
    "fit": "percola.fit(percola.Case(), {'elapsed_s': [600.0 * k for k in range(1, 30)],"
           " 'volume_m3': [1e-3 * k for k in range(1, 30)]}, maxIterations=10000, jobs=1,"
           " estimate={'condSat': {'initial': 1e-6, 'min': 1e-8, 'max': 1e-3, 'log': True},"
           " 'thetaInitial': {'initial': 0.1, 'min': 0.06, 'max': 0.4}})",
    "run": "[percola.run(percola.Case(), fields=False) for _ in range(100000)]",
}


@pytest.mark.parametrize("what", sorted(LONG_WORK))
def test_ctrl_c_raises_keyboard_interrupt(what):
    script = ("import sys, percola\nprint('started', flush=True)\n"
              "try:\n    " + LONG_WORK[what] + "\nexcept KeyboardInterrupt:\n"
              "    print('interrupted', flush=True)\n    sys.exit(42)\nprint('finished', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "started\n"
        time.sleep(1.5)
        assert child.poll() is None, "the work ended before it could be stopped"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)
        waited = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert child.returncode == 42, (out, err)
    assert "interrupted" in out
    assert waited < 10


def test_runs_leave_the_gil_to_other_threads():
    import threading

    import percola
    done = threading.Event()
    rounds = 0

    def work():
        percola.sweep(percola.Case(), vary={"condSat": [1e-6 + k * 1e-8 for k in range(40)]}, jobs=1)
        done.set()

    worker = threading.Thread(target=work)
    started = time.monotonic()
    worker.start()
    while not done.is_set():
        rounds += 1
        time.sleep(0.001)
    worker.join()
    # Held, the GIL would have let this thread wake a handful of times.
    assert rounds > 0.25 * (time.monotonic() - started) / 0.001 > 10, rounds

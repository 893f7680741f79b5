"""The window's longest wait during a search in the running program: a catalogue given on the
command line, a phrase typed into the search field, Return; from Return until three seconds
after the tab's status reads "Found N items", the main window's extents are asked over the
accessibility bus every 5 ms and each answer is timed (the window's thread answers them
between its turns). Prints each search's longest answer, when it came, and every answer over
OVER seconds (default 0.03), then the medians and, for two programs, the ratio of each pair.

Usage (an X server of your own in DISPLAY, the accessibility bus as /work/shared/tools/
run-atspi.sh starts it):
    run-atspi.sh bench/program_search_waits.py CATALOGUE PHRASE ROUNDS LABEL=VAULTRIX ...
Programs run in turn, the order reversed every other round, each start with a data folder
of its own. With CPU=n each start is held to processor n, with BUSY=k busy loops beside it
there. The catalogue of 3,000,000 items is made as program_search_fill.py says.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import a11y  # noqa: E402
from a11y import wait_for  # noqa: E402

CATALOGUE, PHRASE, ROUNDS = sys.argv[1], sys.argv[2], int(sys.argv[3])
PROGRAMS = [arg.split("=", 1) for arg in sys.argv[4:]]
CPU = os.environ.get("CPU")
BUSY = int(os.environ.get("BUSY", "0"))
OVER = float(os.environ.get("OVER", "0.03"))


def showing(app, role):
    return [n for n in a11y.nodes_outside_tables(app) if n.getRoleName() == role and a11y.is_showing(n)]


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return node.name or ""


def search(app, window):
    """Return, then pings until three seconds after "Found": the longest answer in ms and when."""
    status = None
    start = time.monotonic()
    a11y.keys("Return")
    worst, worst_at, found_at, pings, slow = 0.0, 0.0, None, 0, []
    while True:
        sent = time.monotonic()
        a11y.extents(window)
        waited = time.monotonic() - sent
        if waited > worst:
            worst, worst_at = waited, sent - start
        if waited > OVER:
            slow.append((round(sent - start, 2), round(waited * 1000)))
        pings += 1
        # The status is read every tenth ping: its own answer is not timed.
        if found_at is None and pings % 10 == 0:
            if status is None:
                found = [n for n in showing(app, "text") if text_of(n).startswith(("Searching", "Found"))]
                status = found[0] if found else None
            if status is not None and text_of(status).startswith("Found"):
                found_at = time.monotonic() - start
        if found_at is not None and time.monotonic() - start > found_at + 3:
            break
        if time.monotonic() - start > 600:
            raise RuntimeError("no end: " + (text_of(status) if status else "no status"))
        time.sleep(0.005)
    load = open("/proc/loadavg").read().split()[0]
    print(f"    found after {found_at:.2f} s; longest answer {worst * 1000:.1f} ms at {worst_at:.2f} s; "
          f"{pings} pings; load {load}; over {OVER * 1000:.0f} ms: {slow}", flush=True)
    return worst * 1000, found_at


def one_start(program):
    home = tempfile.mkdtemp(prefix="vx-waits-")
    env = dict(os.environ, XDG_DATA_HOME=home, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(home, "log"), "w")
    pinned = ["taskset", "-c", CPU] if CPU else []
    proc = subprocess.Popen(pinned + [program, CATALOGUE], env=env, stdout=log, stderr=subprocess.STDOUT)
    busy = [subprocess.Popen(pinned + ["sh", "-c", "while :; do :; done"]) for _ in range(BUSY if CPU else 0)]
    try:
        app = a11y.application_of(proc.pid, 60)
        field = a11y.search_field_after_greeting(app)
        window = a11y.windows(app)[0]
        a11y.click(field)
        time.sleep(0.3)
        a11y.type_text(PHRASE)
        time.sleep(1.5)
        return search(app, window)
    finally:
        for b in busy:
            b.kill()
            b.wait()
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


results = {label: [] for label, _ in PROGRAMS}
for r in range(ROUNDS):
    for label, program in (PROGRAMS if r % 2 == 0 else list(reversed(PROGRAMS))):
        print(f"round {r + 1} {label}", flush=True)
        results[label].append(one_start(program))
        time.sleep(2)
for label, _ in PROGRAMS:
    waits = [w for w, _ in results[label]]
    print(f"{label}: longest answers {[round(w, 1) for w in waits]}, median {statistics.median(waits):.1f} ms; "
          f"search median {statistics.median(s for _, s in results[label]):.2f} s", flush=True)
if len(PROGRAMS) == 2:
    (a, _), (b, _) = PROGRAMS
    ratios = [x[0] / y[0] for x, y in zip(results[a], results[b])]
    print(f"{a}/{b} per pair: {[round(x, 2) for x in ratios]}, median {statistics.median(ratios):.2f}, "
          f"{a} higher in {sum(x > 1 for x in ratios)} of {len(ratios)}", flush=True)

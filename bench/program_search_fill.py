"""The program's own search fill, timed as a user sees it: a catalogue given on the command
line, a phrase typed into the search field, Return, and the time until the tab's status
reads "Found N items". With SEARCHES=k (default 2) each start searches k times, closing the
tab between searches, so that the later fills follow a large list that has just gone.

Usage (an X server of your own in DISPLAY, the accessibility bus as /work/shared/tools/
run-atspi.sh starts it):
    run-atspi.sh bench/program_search_fill.py CATALOGUE PHRASE ROUNDS LABEL=VAULTRIX ...
Programs run in turn, the order reversed every other round, each start with a data folder
of its own. Prints each search's time, page faults, CPU time and resident memory (before,
full, and once the tab has closed), then the medians of first and later searches.

A catalogue of 3,000,000 items that "file" finds in full (the layout of engine_bench_data.h):
    sqlite3 cat3m.vrx "CREATE TABLE paths(ppath varchar, name varchar, itype integer,
      disk integer, size double, dcr double, dmd double, vis integer, mt varchar, mc varchar);
      CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer,
      dd varchar, dpath varchar); BEGIN;
      WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM d WHERE n<20)
      INSERT INTO disks SELECT n, 'vol'||n, '2026-01-01 vol'||n, 2, '/', '/vol'||n||'/' FROM d;
      WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM i WHERE n<2999999)
      INSERT INTO paths SELECT '/vol'||(n/150000+1)||'/f'||((n%150000)/100)||'/',
      CASE WHEN n%100=7 THEN 'file'||n||'needle.dat' ELSE 'file'||n||'.dat' END, 0,
      n/150000+1, n%100000, 3600000000.0+n, 3700000000.0+n, 1, 'TEXT', 'ttxt' FROM i; COMMIT;"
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
SEARCHES = int(os.environ.get("SEARCHES", "2"))


def showing(app, role, name=None):
    return [n for n in a11y.nodes_outside_tables(app) if n.getRoleName() == role and (name is None or n.name == name)
            and a11y.is_showing(n)]


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:
        return node.name or ""


def process(pid):
    """Minor page faults, CPU seconds and resident MiB of a process."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    rss = [line for line in open(f"/proc/{pid}/status") if line.startswith("VmRSS")][0].split()[1]
    return int(fields[7]), cpu, int(rss) // 1024


def search(app, pid):
    """Return in the search field; the seconds until "Found", and the status then."""
    load = open("/proc/loadavg").read().split()[0]
    before = process(pid)
    start = time.monotonic()
    a11y.keys("Return")
    status = wait_for("the tab's status field", lambda: [
        n for n in showing(app, "text") if text_of(n).startswith(("Searching", "Found"))], 60, every=0.05)[0]
    while not (text := text_of(status)).startswith("Found"):
        if time.monotonic() - start > 600:
            raise RuntimeError("no end: " + text)
        time.sleep(0.05)
    seconds = time.monotonic() - start
    after = process(pid)
    print(f"    {seconds:.3f} s, {after[0] - before[0]} faults, CPU {after[1] - before[1]:.2f} s, "
          f"resident {before[2]} -> {after[2]} MiB, load {load} ({text})", flush=True)
    return seconds


def one_start(program):
    home = tempfile.mkdtemp(prefix="vx-fill-")
    env = dict(os.environ, XDG_DATA_HOME=home, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    log = open(os.path.join(home, "log"), "w")
    proc = subprocess.Popen([program, CATALOGUE], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = a11y.application_of(proc.pid, 60)
        field = a11y.search_field_after_greeting(app)
        a11y.click(field)
        time.sleep(0.3)
        a11y.type_text(PHRASE)
        start_rss = process(proc.pid)[2]
        times = []
        for k in range(SEARCHES):
            time.sleep(1.5)
            if k > 0:
                e = a11y.extents(showing(app, "page tab")[0])
                a11y.xdotool("mousemove", e.x + e.width - 22, e.y + e.height // 2)  # its close box
                time.sleep(0.3)
                closed = time.monotonic()
                a11y.xdotool("click", 1)
                while time.monotonic() - closed < 5 and process(proc.pid)[2] > start_rss + 3:
                    time.sleep(0.02)
                print(f"    tab closed: resident {process(proc.pid)[2]} MiB {time.monotonic() - closed:.2f} s "
                      f"after the click (before the first search {start_rss} MiB)", flush=True)
                wait_for("the tab closed", lambda: not showing(app, "page tab"), 60)
                time.sleep(2.0)
                a11y.click(field)
                time.sleep(0.3)
            times.append(search(app, proc.pid))
        return times
    finally:
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


first = {label: [] for label, _ in PROGRAMS}
later = {label: [] for label, _ in PROGRAMS}
for r in range(ROUNDS):
    for label, program in (PROGRAMS if r % 2 == 0 else list(reversed(PROGRAMS))):
        print(f"round {r + 1} {label}", flush=True)
        times = one_start(program)
        first[label].append(times[0])
        later[label].extend(times[1:])
        time.sleep(2)
for label, _ in PROGRAMS:
    line = f"{label}: first search median {statistics.median(first[label]):.2f} s"
    if later[label]:
        line += f", after a closed tab {statistics.median(later[label]):.2f} s"
    print(line, flush=True)

"""A large record deletion in the running program, timed as a user sees it: a catalogue given on
the command line, browsed into its disk (one folder of many files), Control+A, Control+Delete,
Return in the caution dialog; meanwhile the tab's status field is read over the accessibility
bus every 5 ms, each answer timed, until it tells how many records went. Prints the longest
answer before the dialog showed and from OK to the end, the status told, the rows left in the
list and in the catalogue.

With LOCK_AT=s (and LOCK_FOR=s, default 10) another process takes the catalogue (an exclusive
lock) s seconds after OK and keeps it: the deletion is refused part-way, and the message shown
is read as well.

Usage (an X server of your own in DISPLAY, the accessibility bus as /work/shared/tools/
run-atspi.sh starts it):
    run-atspi.sh bench/program_delete_waits.py CATALOGUE ROUNDS LABEL=VAULTRIX ...
Each start works on a fresh copy of CATALOGUE named huge.vrx, with a data folder of its own;
the programs run in turn, the order reversed every other round.

A catalogue of 1,000,000 files in the root folder of its one disk:
    sqlite3 huge.vrx "CREATE TABLE paths(ppath varchar, name varchar, itype integer,
      disk integer, size double, dcr double, dmd double, vis integer, mt varchar, mc varchar);
      CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer,
      dd varchar, dpath varchar); INSERT INTO disks VALUES(1,'huge','huge',1,'/','/huge/'); BEGIN;
      WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM i WHERE n<999999)
      INSERT INTO paths SELECT '/huge/', 'file'||n||'.txt', 0, 1, n, 3600000000.0,
      3600000000.0, 1, '', '' FROM i; COMMIT;"
"""
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import a11y  # noqa: E402
from a11y import wait_for  # noqa: E402

CATALOGUE, ROUNDS = sys.argv[1], int(sys.argv[2])
PROGRAMS = [arg.split("=", 1) for arg in sys.argv[3:]]
LOCK_AT = float(os.environ["LOCK_AT"]) if "LOCK_AT" in os.environ else None
LOCK_FOR = float(os.environ.get("LOCK_FOR", "10"))


def say(text):
    print(f"  {time.strftime('%H:%M:%S')} {text}", file=sys.stderr, flush=True)


def attach(proc):
    return a11y.application_of(proc.pid, 120)


def matching(root, role):
    """The showing nodes of `role` below root, never walking into a table's cells (a bus call
    each: a million of them)."""
    return [n for n in a11y.nodes_outside_tables(root) if n.getRoleName() == role and a11y.is_showing(n)]


def main_window(app):
    def probe():
        for w in a11y.windows(app):
            if matching(w, "menu bar"):
                return w
        return None
    return wait_for("a main window is shown", probe, 60)


def tables(window):
    out = []
    for t in matching(window, "table"):
        q = t.queryTable()
        heads = []
        for c in range(min(q.nColumns, 3)):
            h = q.getColumnHeader(c)
            heads.append(h.name if h is not None else "")
        out.append((t, heads))
    return out


def catalogue_list(window):
    for t, heads in tables(window):
        if heads[:1] == ["Name"] and "s" in heads:
            return t
    return None


def tab_list(window):
    for t, heads in tables(window):
        if not (heads[:1] == ["Name"] and "s" in heads):
            return t
    return None


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def status_field(window, table):
    """The tab's status field: the text field just above the tab's list."""
    top = a11y.extents(table).y
    best = None
    for n in matching(window, "text"):
        e = a11y.extents(n)
        if e.y + e.height <= top + 2 and (best is None or e.y > a11y.extents(best).y):
            best = n
    return best


def rows_in(path):
    db = sqlite3.connect(path)
    try:
        return db.execute("SELECT count(*) FROM paths").fetchone()[0]
    finally:
        db.close()


LOCKER = """
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
db.execute("ROLLBACK")
"""


def one_run(label, program):
    work = tempfile.mkdtemp(prefix="vx-delete-")
    data = os.path.join(work, "data")
    os.makedirs(data)
    cat = os.path.join(work, "huge.vrx")
    shutil.copyfile(CATALOGUE, cat)
    selected = rows_in(cat)
    env = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    log = open(os.path.join(work, "program.log"), "w")
    proc = subprocess.Popen([program, cat], env=env, stdout=log, stderr=subprocess.STDOUT)
    locker = None
    try:
        app = attach(proc)
        w = main_window(app)
        wins = a11y.visible_x_windows(proc.pid)
        a11y.xdotool("windowactivate", "--sync", wins[0])
        cats = wait_for("the catalogue is listed", lambda: (lambda t: t if t is not None and any(
            r[0].startswith("huge") for r in a11y.table_rows(t)) else None)(catalogue_list(w)), 60)
        names = [r[0] for r in a11y.table_rows(cats)]
        a11y.click(a11y.table_cell(cats, [i for i, n in enumerate(names) if n.startswith("huge")][0], 0), repeat=2)
        disks = wait_for("the browse tab lists the disk",
                         lambda: (lambda t: t if t is not None and t.queryTable().nRows == 2 else None)(tab_list(w)), 60)
        a11y.click(a11y.table_cell(disks, 1, 0), repeat=2)
        say("browsing into the disk")
        table = wait_for("the disk's root is listed",
                         lambda: (lambda t: t if t is not None and t.queryTable().nRows == selected + 1 else None)(
                             tab_list(w)), 300, every=1.0)
        status = status_field(w, table)
        say(f"listed; the status reads {text_of(status)!r}")
        time.sleep(2)
        a11y.click(a11y.table_cell(table, 1, 0))
        time.sleep(1)
        a11y.keys("ctrl+a")
        time.sleep(2)
        before = len(a11y.visible_x_windows(proc.pid))
        # Every answer of the window timed from here on.
        longest_key, longest_run, longest_at, ok_at, told = 0.0, 0.0, 0.0, None, None
        a11y.keys("ctrl+Delete")
        start = time.monotonic()
        end_by = start + 600
        while time.monotonic() < end_by:
            t0 = time.monotonic()
            text = text_of(status)
            took = time.monotonic() - t0
            if ok_at is None:
                longest_key = max(longest_key, took)
                if len(a11y.visible_x_windows(proc.pid)) > before:
                    say("the caution dialog is shown")
                    a11y.keys("Return")
                    ok_at = time.monotonic()
            else:
                if took > longest_run:
                    longest_run, longest_at = took, t0 - ok_at
                if LOCK_AT is not None and locker is None and time.monotonic() - ok_at >= LOCK_AT:
                    locker = subprocess.Popen([sys.executable, "-c", LOCKER, cat, str(LOCK_FOR)],
                                              stdout=subprocess.PIPE, text=True)
                    locker.stdout.readline()
                if "selected records deleted" in text:
                    told = text
                    break
            time.sleep(0.005)
        took_all = time.monotonic() - (ok_at or start)
        message = None
        if LOCK_AT is not None:
            time.sleep(1)
            for win in a11y.windows(app):
                for n in matching(win, "label"):
                    if "locked" in (n.name or ""):
                        message = n.name
            a11y.keys("Return")
        if locker is not None:
            locker.wait()
        time.sleep(1)
        list_rows = table.queryTable().nRows
        selected_rows = table.queryTable().nSelectedRows
        left = rows_in(cat)
        print(f"{label}: key press longest answer {longest_key * 1000:.1f} ms; from OK to the end "
              f"{took_all:.1f} s, longest answer {longest_run * 1000:.1f} ms (asked {longest_at:.1f} s after OK); status {told!r}; "
              f"message {message!r}; list rows {list_rows} (selected {selected_rows}), catalogue rows {left}",
              flush=True)
        return longest_run
    finally:
        if locker is not None and locker.poll() is None:
            locker.kill()
        if proc.poll() is None:
            proc.send_signal(signal.SIGKILL)
            proc.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


def main():
    for r in range(ROUNDS):
        order = PROGRAMS if r % 2 == 0 else list(reversed(PROGRAMS))
        for label, program in order:
            os.system("uptime")
            one_run(label, program)


if __name__ == "__main__":
    main()

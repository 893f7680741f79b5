"""After File > Open, does Return in the search field still search? Run as a new user would:
a fresh data folder, Return on the first start's greeting, Ctrl+O, a catalogue's path typed,
Return; a click in the search field, a phrase, Return: a search tab. Then Ctrl+O again with a
second catalogue, a click in the field, a phrase, Return: a second search tab, at the first
Return. Every key goes through the X server (xdotool), as a user's would.

Usage (an X server of your own with a window manager in DISPLAY, the accessibility bus as
/work/shared/tools/run-atspi.sh starts it):
    run-atspi.sh tests/e2e/open_then_search.py ROUNDS LABEL=VAULTRIX ...
Programs run in turn, each start with a data folder of its own. With CPU=n each start is
held to processor n, with BUSY=k busy loops beside it there (a busy machine is where the
window system's focus and activation events come in orders a quiet one never shows).
Prints each run's outcome and, per program, how many runs answered every Return."""
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import a11y
from a11y import StepFailed, wait_for

ROUNDS = int(sys.argv[1])
PROGRAMS = [arg.split("=", 1) for arg in sys.argv[2:]]
CPU = os.environ.get("CPU")
BUSY = int(os.environ.get("BUSY", "0"))


def make_catalogue(path, volume):
    """A small catalogue: one disk whose files carry the volume's name and "needle"."""
    with sqlite3.connect(path) as db:
        db.executescript(
            "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer, size double,"
            " dcr double, dmd double, vis integer, mt varchar, mc varchar);"
            "CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer,"
            " dd varchar, dpath varchar);")
        db.execute("INSERT INTO disks VALUES(1, ?, ?, 2, '/', ?)", (volume, "2026-01-01 " + volume, f"/{volume}/"))
        db.executemany("INSERT INTO paths VALUES(?, ?, 0, 1, ?, 3600000000.0, 3700000000.0, 1, 'TEXT', 'ttxt')",
                       [(f"/{volume}/f{i // 50}/", f"{volume}_{i}_needle.dat", i) for i in range(500)])


def showing(app, role):
    return [n for n in a11y.nodes_outside_tables(app) if n.getRoleName() == role and a11y.is_showing(n)]


def page_tabs(app):
    return len(showing(app, "page tab"))


def dialog_open(app):
    """Whether a window shows beside the main window."""
    return len([w for w in a11y.windows(app) if a11y.is_showing(w)]) > 1


def open_catalogue(app, path):
    """Ctrl+O, the path typed into the dialog's name field, Return; waits until the dialog has
    gone (a dialog that never had the keyboard is a failure of its own, told apart)."""
    a11y.keys("ctrl+o")
    wait_for("the Open dialog shows", lambda: dialog_open(app), 30)
    time.sleep(0.3)
    a11y.type_text(path)
    a11y.keys("Return")
    try:
        wait_for("the Open dialog closes", lambda: not dialog_open(app), 15)
    except StepFailed:
        raise StepFailed("the Open dialog did not take the typed path")


def search(app, phrase):
    """A click in the field, its text replaced by the phrase, Return: True when a new tab came."""
    field = min(wait_for("the search field", lambda: [
        n for n in showing(app, "text") if n.getState().contains(a11y.pyatspi.STATE_EDITABLE)], 30),
        key=lambda n: a11y.extents(n).y)
    tabs = page_tabs(app)
    a11y.click(field)
    time.sleep(0.2)
    a11y.keys("ctrl+a")
    a11y.type_text(phrase)
    a11y.keys("Return")
    try:
        wait_for("a search tab opens", lambda: page_tabs(app) > tabs, 15)
        return True
    except StepFailed:
        return False


def run_once(program, work, cats):
    data = os.path.join(work, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    env = dict(os.environ, XDG_DATA_HOME=data, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    cmd = [program]
    busy = []
    if CPU is not None:
        cmd = ["taskset", "-c", CPU, *cmd]
        busy = [subprocess.Popen(["taskset", "-c", CPU, "sh", "-c", "while :; do :; done"]) for _ in range(BUSY)]
    log = open(os.path.join(work, "program.log"), "a")
    proc = subprocess.Popen(cmd, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = a11y.application_of(proc.pid)
        wait_for("the first start's greeting", lambda: any(w.name == "No database" and a11y.is_showing(w)
                                                             for w in a11y.windows(app)), 60)
        time.sleep(0.5)
        a11y.keys("Return")
        wait_for("the greeting closes", lambda: not any(w.name == "No database" and a11y.is_showing(w)
                                                        for w in a11y.windows(app)), 30)
        outcome = []
        for i, (cat, phrase) in enumerate(cats):
            open_catalogue(app, cat)
            if not search(app, phrase):
                outcome.append(f"search {i + 1} unanswered")
                if os.environ.get("SHOTS"):
                    shot = os.path.join(os.environ["SHOTS"], f"unanswered-{time.time():.0f}.png")
                    subprocess.run(f"xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > {shot}", shell=True)
                break
        return ", ".join(outcome) or "ok"
    except StepFailed as e:
        return f"failed: {e}"
    finally:
        for b in busy:
            b.kill()
            b.wait()
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        log.close()


def main():
    work = tempfile.mkdtemp(prefix="vx-open-search.")
    cats = []
    for name in ("alpha", "beta"):
        path = os.path.join(work, name + ".vrx")
        make_catalogue(path, name)
        cats.append((path, name + "_1"))
    tally = {label: [] for label, _ in PROGRAMS}
    for r in range(ROUNDS):
        order = PROGRAMS if r % 2 == 0 else list(reversed(PROGRAMS))
        for label, program in order:
            outcome = run_once(program, work, cats)
            tally[label].append(outcome)
            print(f"round {r + 1} {label}: {outcome}", flush=True)
    for label, outcomes in tally.items():
        ok = sum(1 for o in outcomes if o == "ok")
        print(f"{label}: {ok} of {len(outcomes)} runs answered every Return")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

"""Driving a running Vaultrix as a user would: the accessibility bus to find controls and read
lists, xdotool to click and type. Every wait polls for a state and fails with the name of the
step that never happened."""
import subprocess
import time

import pyatspi


class StepFailed(Exception):
    pass


def wait_for(step, probe, timeout=60.0, every=0.25):
    """Polls probe() until it gives a true value, which is returned."""
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        try:
            value = probe()
            if value:
                return value
        except Exception as e:  # the bus can drop objects that are being rebuilt
            last_error = e
        time.sleep(every)
    detail = f" (last error: {last_error})" if last_error else ""
    raise StepFailed(f"step did not happen within {timeout:.0f} s: {step}{detail}")


def application(word, timeout=60.0):
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name and word in a.name.lower():
                return a
        return None
    return wait_for(f"the application '{word}' appears on the accessibility bus", probe, timeout)


def application_of(pid, timeout=60.0):
    """The application of process `pid` on the bus, once it is there."""
    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == pid:
                    return a
            except Exception:
                pass
        return None
    return wait_for(f"process {pid} appears on the accessibility bus", probe, timeout)


def nodes_outside_tables(root):
    """Every node below root but the cells of tables, lists and tree tables, which would cost
    a bus call each on a list of millions of rows."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            if node.getRoleName() in ("table", "list", "tree table"):
                continue
            count = node.childCount
        except Exception:
            continue
        for i in range(count):
            try:
                stack.append(node.getChildAtIndex(i))
            except Exception:
                pass


def search_field_after_greeting(app):
    """Closes the box a first start greets with ("No database"), then gives the search field:
    the topmost editable text showing, found without walking into any list."""
    time.sleep(2.0)
    for w in windows(app):
        if w.name == "No database":
            click([n for n in nodes_outside_tables(w) if n.getRoleName() == "push button" and n.name == "Close"][0])
    time.sleep(1.0)
    return min(wait_for("the search field", lambda: [
        n for n in nodes_outside_tables(app)
        if n.getRoleName() == "text" and is_showing(n) and n.getState().contains(pyatspi.STATE_EDITABLE)], 30),
        key=lambda n: extents(n).y)


def nodes(root, max_depth=40):
    """Every node below root, depth first; nodes that vanish mid-walk are skipped."""
    stack = [(root, 0)]
    while stack:
        node, depth = stack.pop()
        if node is None:
            continue
        yield node
        if depth >= max_depth:
            continue
        try:
            count = node.childCount
        except Exception:
            continue
        for i in reversed(range(count)):
            try:
                stack.append((node.getChildAtIndex(i), depth + 1))
            except Exception:
                pass


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def enabled(node):
    try:
        return node.getState().contains(pyatspi.STATE_ENABLED)
    except Exception:
        return False


def matching(root, role=None, name=None, showing=True):
    out = []
    for n in nodes(root):
        try:
            if role is not None and n.getRoleName() != role:
                continue
            if name is not None and n.name != name:
                continue
            if showing and not is_showing(n):
                continue
            out.append(n)
        except Exception:
            pass
    return out


def windows(app):
    out = []
    for i in range(app.childCount):
        try:
            w = app.getChildAtIndex(i)
        except Exception:
            continue
        if w is not None:
            out.append(w)
    return out


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=False, capture_output=True)


def click(node, button=1, repeat=1):
    e = extents(node)
    x, y = e.x + max(1, e.width // 2), e.y + max(1, e.height // 2)
    # Never --sync: when the pointer already stands there it waits for a motion that never comes.
    xdotool("mousemove", x, y)
    time.sleep(0.15)
    xdotool("click", "--repeat", repeat, "--delay", 80, button)


def keys(*names):
    xdotool("key", "--clearmodifiers", *names)


def type_text(text):
    xdotool("type", "--delay", 40, text)


def table_rows(table):
    t = table.queryTable()
    return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)] for r in range(t.nRows)]


def table_cell(table, row, column=0):
    return table.queryTable().getAccessibleAt(row, column)


def visible_x_windows(pid):
    """The X windows of a process that are mapped; popups that the bus does not list count too."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True).stdout
    return out.split()

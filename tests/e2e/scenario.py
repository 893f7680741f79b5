"""End-to-end check of Vaultrix under a real X server: list a small folder into a catalogue of
its own, search it, browse from a hit and back up, quit from the menu.

Usage: scenario.py VAULTRIX WORKDIR. The program runs with its own XDG_DATA_HOME in WORKDIR."""
import os
import signal
import sqlite3
import subprocess
import sys
import time

import a11y
from a11y import StepFailed, wait_for

VAULTRIX, WORK = sys.argv[1], sys.argv[2]
DATA_HOME = os.path.join(WORK, "data")
PREFS = os.path.join(DATA_HOME, "Vaultrix", "preferences")
CATALOGUES = os.path.join(WORK, "catalogues")
TREE = os.path.join(WORK, "holiday")

# The fixture: names the search must find and the browse must show, and one it must not.
FILES = {
    "photos/sunset.jpg": "a",
    "photos/2019/sunset_beach.png": "bb",
    "photos/2019/harbour.jpg": "ccc",
    "notes.txt": "dddd",
}


def make_fixture():
    for rel, body in FILES.items():
        path = os.path.join(TREE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(body)
    os.makedirs(CATALOGUES, exist_ok=True)
    os.makedirs(DATA_HOME, exist_ok=True)


class Program:
    """The program under test, as a context: a failure inside it is reported with a screenshot
    and what the windows show, and the process is killed by its PID on the way out."""

    def __init__(self, *args):
        env = dict(os.environ, XDG_DATA_HOME=DATA_HOME, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.log = open(os.path.join(WORK, "vaultrix.log"), "a")
        self.proc = subprocess.Popen([VAULTRIX, *args], env=env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.app = None

    def attach(self):
        # Several instances may have lived on this bus: take the one with our PID.
        def probe():
            desktop = a11y.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == self.proc.pid:
                        return a
                except Exception:
                    pass
            if self.proc.poll() is not None:
                raise StepFailed(f"vaultrix exited early with status {self.proc.returncode}")
            return None
        self.app = wait_for("vaultrix appears on the accessibility bus", probe, 60)
        return self.app

    def wait_exit(self, step, timeout=30):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"step did not happen within {timeout} s: {step}")

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None:
            try:
                subprocess.run(["import", "-window", "root", os.path.join(WORK, "failure.png")],
                               capture_output=True)
            except FileNotFoundError:  # no ImageMagick: the failure is told all the same
                pass
            try:
                print(self.describe(), file=sys.stderr)
            except Exception as e:
                print(f"(the windows could not be read: {e})", file=sys.stderr)
        self.kill()
        return False

    def describe(self):
        """What the program shows, for a failure report: each window and its named controls."""
        lines = []
        if self.app is None:
            return "(not on the accessibility bus)"
        for w in a11y.windows(self.app):
            if not a11y.is_showing(w):
                continue
            lines.append(f"window {w.name!r}")
            for n in a11y.matching(w):
                try:
                    if n.name and n.getRoleName() not in ("menu item", "table cell"):
                        lines.append(f"  {n.getRoleName()} {n.name!r}")
                except Exception:
                    pass
        return "\n".join(lines)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.log.close()


def main_window(app):
    def probe():
        for w in a11y.windows(app):
            if a11y.matching(w, role="menu bar"):
                return w
        return None
    return wait_for("a main window with its menu bar is shown", probe, 60)


def menu_command(window, menu, item):
    """Opens a menu of the menu bar by a click and clicks one of its items."""
    bar = wait_for("the menu bar is shown", lambda: a11y.matching(window, role="menu bar"))[0]
    title = wait_for(f"the menu '{menu}' is in the menu bar",
                     lambda: a11y.matching(bar, role="menu item", name=menu))[0]
    a11y.click(title)

    def entry():
        for n in a11y.matching(title, role="menu item"):
            if n.name.split("\t")[0].rstrip(" .") == item.rstrip(" ."):
                return n
        return None
    a11y.click(wait_for(f"the menu item '{item}' is shown", entry, 20))


def catalogue_list(window):
    """The list of open catalogues: the table headed "Name", "s" and "d"."""
    for t in a11y.matching(window, role="table"):
        heads = [h.name for h in a11y.matching(t, role="table column header")]
        if heads == ["Name", "s", "d"]:
            return t
    return None


def tab_list(window):
    """The list of the current tab: the showing table that is not the catalogue list."""
    catalogues = catalogue_list(window)
    for t in a11y.matching(window, role="table"):
        if catalogues is None or t != catalogues:
            return t
    return None


def search_field(window):
    fields = [n for n in a11y.matching(window, role="text")
              if n.getState().contains(a11y.pyatspi.STATE_EDITABLE)]
    # The search field is the topmost editable text of the window.
    return min(fields, key=lambda n: a11y.extents(n).y) if fields else None


def names_in(table, column_of_name):
    return sorted(row[column_of_name] for row in a11y.table_rows(table))


def column_named(table, heading):
    heads = [h.name for h in a11y.matching(table, role="table column header")]
    return heads.index(heading) if heading in heads else None


def first_start():
    """A first start: make an empty catalogue with File > New Database, keep it as a default
    catalogue, quit. The test then asks for one catalogue per listing in a folder of its own, so
    that the listing of the second start makes a catalogue of its own without a question."""
    base = os.path.join(CATALOGUES, "base.vrx")
    with Program() as p:
        w = main_window(p.attach())
        check_centred(p.app, "No database")
        dismiss_other_windows(p.app, w)
        menu_command(w, "File", "New Database")
        answer_file_dialog(p, "the new catalogue", base, "Create New Database")
        wait_for("the new catalogue file exists", lambda: os.path.exists(base), 30)
        cats = wait_for("the catalogue list shows the new catalogue",
                        lambda: rows_of(catalogue_list(w), 1))
        # Tick its default box so that the next start opens it.
        a11y.click(a11y.table_cell(cats, 0, column_named(cats, "d")))
        menu_command(w, "File", "Quit")
        p.wait_exit("the program ends after File > Quit")
    with sqlite3.connect(PREFS) as db:
        defaults = [r[0] for r in db.execute("SELECT paths FROM DefDBs")]
        if defaults != [base]:
            raise StepFailed(f"the default catalogue was not written to the preferences: {defaults}")
        db.execute("UPDATE otherBooleans SET hodnota=1 WHERE cislo=1")
        db.execute("UPDATE dbTarget SET path=?", (CATALOGUES + "/",))
    return base


def rows_of(table, count):
    """The table when it holds exactly count rows."""
    return table if table is not None and table.queryTable().nRows == count else None


def dismiss_other_windows(app, main):
    """Closes a window that greets a first start, as its window-manager close would."""
    time.sleep(1.0)
    for x in a11y.windows(app):
        if x != main and a11y.is_showing(x):
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", x.name],
                                 capture_output=True, text=True).stdout.split()
            for wid in ids:
                a11y.xdotool("windowactivate", "--sync", wid)
                a11y.keys("alt+F4")


SCREEN = (1280, 1024)  # run_e2e.sh starts the X server with this screen


def shown_window(app, title):
    return wait_for(f"the window {title!r} is shown",
                    lambda: [x for x in a11y.windows(app) if a11y.is_showing(x) and x.name == title])[0]


def check_centred(app, title):
    """A window centred by its formula: its content (the menu bar and the controls, what the
    bus reports as the window) lies where the formula puts it, whatever frame the window
    manager drew around it."""
    win = shown_window(app, title)

    def placed():
        e = a11y.extents(win)
        want = ((SCREEN[0] - e.width) // 2, (SCREEN[1] - e.height) // 2)
        return (e.x, e.y) == want and e.width > 0
    try:
        wait_for(f"the window {title!r} is centred", placed, 10)
    except StepFailed:
        e = a11y.extents(win)
        raise StepFailed(f"the content of {title!r} is at {e.x},{e.y} ({e.width}x{e.height}), "
                         f"not at {(SCREEN[0] - e.width) // 2},{(SCREEN[1] - e.height) // 2}")
    return win


def close_by_window_manager(title):
    for wid in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                              capture_output=True, text=True).stdout.split():
        a11y.xdotool("windowactivate", "--sync", wid)
        a11y.keys("alt+F4")


def focused(node):
    try:
        return node.getState().contains(a11y.pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def tab_to(what, find, presses=40):
    """Presses Tab until the control that find() gives has the keyboard focus."""
    for _ in range(presses):
        node = find()
        if node is not None and focused(node):
            return node
        a11y.keys("Tab")
        time.sleep(0.15)
    raise StepFailed(f"Tab never reached {what}")


def go_to_row(table, name):
    """Makes the row named `name` the current one with the keyboard: to the top, then down."""
    row = row_named(table, name)
    a11y.keys("ctrl+Home")
    for _ in range(row):
        a11y.keys("Down")
    time.sleep(0.2)


def keyboard_browse(p, w):
    """The keyboard alone: Tab to a catalogue, Return to browse it, End and Return into its disk,
    Return into a folder, Backspace back up; every list read over the accessibility bus."""
    listed = [f for f in os.listdir(CATALOGUES) if f.endswith(".vrx") and f != "base.vrx"][0]
    tabs_before = len(a11y.matching(w, role="page tab"))
    a11y.xdotool("windowactivate", "--sync",
                 subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.proc.pid),
                                 "--name", "Vaultrix"], capture_output=True, text=True).stdout.split()[0])
    cats = tab_to("the catalogue list", lambda: catalogue_list(w))
    names = [r[0] for r in a11y.table_rows(cats)]
    go_to_row(cats, listed if listed in names else os.path.splitext(listed)[0])
    a11y.keys("Return")
    wait_for("Return on a catalogue opens a browse tab",
             lambda: len(a11y.matching(w, role="page tab")) == tabs_before + 1, 30)
    disks = wait_for("the browse tab lists the catalogue's disk",
                     lambda: (lambda t: t if t is not None and t.queryTable().nRows == 2 else None)(tab_list(w)), 30)
    print("disks:", a11y.table_rows(disks))
    browse = tab_to("the browse list", lambda: tab_list(w))
    if a11y.table_rows(browse)[-1][0].startswith(".."):
        raise StepFailed(f"the disk is not the last row: {a11y.table_rows(browse)}")
    # The disk is the last row: End goes to it and selects it, without the arrows.
    a11y.keys("End")
    time.sleep(0.2)
    a11y.keys("Return")
    root = ["..:<--", "photos", "notes.txt"]
    wait_for(f"Return on the disk lists its root {root}", lambda: shows(tab_list(w), root), 30)
    go_to_row(tab_list(w), "photos")
    a11y.keys("Return")
    photos = ["..:<--", "2019", "sunset.jpg"]
    wait_for(f"Return on a folder lists it {photos}", lambda: shows(tab_list(w), photos), 30)
    a11y.keys("BackSpace")
    wait_for(f"Backspace lists the parent folder {root}", lambda: shows(tab_list(w), root), 30)


def check_picture_buttons(w):
    """The main window's picture buttons are push buttons with their names on the bus."""
    names = {n.name for n in a11y.matching(w, role="push button")}
    wanted = {"Settings window ...", "Add disk or folder ...", "Open database and add it to the list ...",
              "Create new database ...", "Remove selected database from list ...", "Basic search",
              "Case insensitive"}
    if not wanted <= names:
        raise StepFailed(f"picture buttons missing on the bus: {sorted(wanted - names)} (push buttons: {sorted(names)})")


def check_preferences(p, w):
    menu_command(w, "Edit", "Preferences ...")
    prefs = check_centred(p.app, "Preferences")
    unnamed = [n.getRoleName() for n in a11y.matching(prefs, role="combo box") if not n.name]
    if unnamed:
        raise StepFailed(f"popup menus without a name in the preferences: {unnamed}")
    close_by_window_manager("Preferences")
    wait_for("the preferences window closes",
             lambda: not [x for x in a11y.windows(p.app) if a11y.is_showing(x) and x.name == "Preferences"], 20)


def run():
    make_fixture()
    first_start()
    with Program(TREE) as p:
        second_start(p)


def second_start(p):
    """The fixture folder on the command line: listed, searched, browsed, then File > Quit."""
    app = p.attach()
    w = main_window(app)

    # The listing makes a catalogue of its own, which the catalogue list shows beside the default.
    wait_for("the listing makes a catalogue of its own in the database folder",
             lambda: [f for f in os.listdir(CATALOGUES) if f.endswith(".vrx") and f != "base.vrx"], 60)
    cats = wait_for("the catalogue list shows the default and the new catalogue",
                    lambda: rows_of(catalogue_list(w), 2), 60)
    print("catalogues:", a11y.table_rows(cats))
    wait_for("the lister window closes after its listing",
             lambda: len([x for x in a11y.windows(app) if a11y.is_showing(x)]) == 1, 60)

    check_picture_buttons(w)
    check_heard_names(w)
    keyboard_browse(p, w)
    check_preferences(p, w)

    # Search: type a phrase and press Return.
    field = wait_for("the search field is enabled",
                     lambda: (lambda f: f if f and a11y.enabled(f) else None)(search_field(w)), 30)
    a11y.click(field)
    a11y.type_text("sunset")
    a11y.keys("Return")
    hits = wait_for("the search tab lists two hits", lambda: rows_of(tab_list(w), 2), 60)
    rows = a11y.table_rows(hits)
    print("hits:", rows)
    name_column = column_named(hits, "Name")
    if sorted(r[name_column] for r in rows) != ["sunset.jpg", "sunset_beach.png"]:
        raise StepFailed(f"the hits are not the fixture's two sunset files: {rows}")
    sort_without_a_mouse(w, hits, name_column)
    rows = a11y.table_rows(hits)

    # Browse from the hit in the subfolder: its folder opens in a new browse tab.
    beach = [i for i, r in enumerate(rows) if r[name_column] == "sunset_beach.png"][0]
    a11y.click(a11y.table_cell(hits, beach, name_column))
    mapped = len(a11y.visible_x_windows(p.proc.pid))
    tabs = len(a11y.matching(w, role="page tab"))
    a11y.click(a11y.table_cell(hits, beach, name_column), button=3)

    # The contextual menu has this one entry; a keyboard user picks it with Down and Return.
    # The bus does not list popup menus: wait for its window to be mapped.
    wait_for("the hit's contextual menu opens",
             lambda: len(a11y.visible_x_windows(p.proc.pid)) > mapped, 20)
    time.sleep(0.3)
    a11y.keys("Down")
    a11y.keys("Return")
    wait_for("a tab for the hit's folder opens", lambda: len(a11y.matching(w, role="page tab")) == tabs + 1, 30)
    folder = ["..:<--", "harbour.jpg", "sunset_beach.png"]
    browse = wait_for(f"the browse tab lists the hit's folder {folder}",
                      lambda: shows(tab_list(w), folder), 60)
    # The keyboard went with the user into the new tab.
    wait_for("the new tab's list has the keyboard focus", lambda: focused(tab_list(w)), 10)

    # Up one level through the parent row.
    a11y.click(a11y.table_cell(browse, row_named(browse, "..:<--"), 0), repeat=2)
    parent = ["..:<--", "2019", "sunset.jpg"]
    wait_for(f"going up lists the parent folder {parent}", lambda: shows(tab_list(w), parent), 60)

    menu_key_on_a_hit(p, w, hits_tab=tabs - 1)

    export_and_import(p, w)
    error_report_leaves_the_keyboard(p, w)

    before = os.stat(PREFS).st_mtime_ns
    menu_command(w, "File", "Quit")
    p.wait_exit("the program ends after File > Quit")
    if os.stat(PREFS).st_mtime_ns == before:
        raise StepFailed("quitting did not write the preferences file")


def sort_without_a_mouse(w, hits, name_column):
    """The hits sorted by Name without the mouse: by the Name heading's action over the bus, then
    from the keyboard by Control and the column's number; each time the heading tells the sort."""
    def name_heading():
        heads = a11y.matching(hits, role="table column header")
        return heads[name_column] if len(heads) > name_column else None

    def sorted_as(names, told):
        heading = name_heading()
        return (heading is not None and heading.description == told
                and [r[name_column] for r in a11y.table_rows(hits)] == names)

    try:
        action = name_heading().queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        action, actions = None, []
    if "press" not in [a.lower() for a in actions]:
        raise StepFailed(f"the Name heading offers no press action: {actions}")
    press = [a.lower() for a in actions].index("press")
    key = f"Ctrl+{name_column + 1}"
    if action.getKeyBinding(press) != key:
        raise StepFailed(f"the Name heading's action names the key {action.getKeyBinding(press)!r}, not {key}")
    action.doAction(press)
    up = ["sunset.jpg", "sunset_beach.png"]
    wait_for("the Name heading's action sorts the hits up and the heading says so",
             lambda: sorted_as(up, "sorted ascending"), 20)
    tab_to("the hits", lambda: tab_list(w))
    a11y.keys(key.lower())
    wait_for(f"{key} in the hits sorts them down and the heading says so",
             lambda: sorted_as(up[::-1], "sorted descending"), 20)


def menu_key_on_a_hit(p, w, hits_tab):
    """The keyboard alone: back on the search tab, the Menu key opens the hit's menu on its one
    entry, Return opens the hit's folder in a new tab, and that tab's list has the keyboard."""
    a11y.click(a11y.matching(w, role="page tab")[hits_tab])
    hits = wait_for("the search tab shows its two hits", lambda: rows_of(tab_list(w), 2), 20)
    a11y.click(a11y.table_cell(hits, 0, column_named(hits, "Name")))
    wait_for("the clicked hit's list has the keyboard focus", lambda: focused(tab_list(w)), 10)
    tabs = len(a11y.matching(w, role="page tab"))
    mapped = len(a11y.visible_x_windows(p.proc.pid))
    a11y.keys("Menu")
    wait_for("the Menu key opens the hit's contextual menu",
             lambda: len(a11y.visible_x_windows(p.proc.pid)) > mapped, 20)
    time.sleep(0.3)
    a11y.keys("Return")
    wait_for("Return chooses the menu's first entry: a tab for the hit's folder opens",
             lambda: len(a11y.matching(w, role="page tab")) == tabs + 1, 30)
    wait_for("the new tab's list has the keyboard focus", lambda: focused(tab_list(w)), 10)


def check_heard_names(w):
    """What a screen reader hears of the main window beyond its controls: the menu bar by a name,
    menu entries by their texts with the shortcut as their key binding, the separator lines as
    separators, and no picture without a name."""
    bar = wait_for("the menu bar is shown", lambda: a11y.matching(w, role="menu bar"))[0]
    if not bar.name:
        raise StepFailed("the menu bar has no name")
    entries = a11y.matching(bar, role="menu item", showing=False)
    tabbed = [e.name for e in entries if "\t" in e.name]
    if tabbed:
        raise StepFailed(f"menu entries carry their shortcut in their names: {tabbed}")
    new_database = [e for e in entries if e.name == "New Database ..."]
    if not new_database or "Ctrl+N" not in new_database[0].queryAction().getKeyBinding(0):
        raise StepFailed("File > New Database has no key binding Ctrl+N")
    if len(a11y.matching(w, role="separator")) < 4:
        raise StepFailed(f"the separator lines are not heard as separators: "
                         f"{[(n.getRoleName(), n.name) for n in a11y.matching(w, role='frame')]}")
    unnamed = [a11y.extents(n) for n in a11y.matching(w, role="image") if not n.name]
    if unnamed:
        raise StepFailed(f"pictures without a name are shown: {[(e.x, e.y, e.width, e.height) for e in unnamed]}")


def porter_window(p):
    return wait_for("the Porter window opens",
                    lambda: [x for x in a11y.windows(p.app) if a11y.is_showing(x) and x.name == "Porter"])[0]


def choose_in_popup(p, popup, entry):
    mapped = len(a11y.visible_x_windows(p.proc.pid))
    a11y.click(popup)
    wait_for(f"the popup opens to choose {entry!r}",
             lambda: len(a11y.visible_x_windows(p.proc.pid)) > mapped, 20)
    time.sleep(0.3)
    a11y.click(wait_for(f"the popup offers {entry!r}",
                        lambda: a11y.matching(popup, role="list item", name=entry))[0])


def answer_file_dialog(p, what, path, title_start=None):
    """Answers a file dialog with a typed path: the one whose title begins with title_start, or
    else the one shown window that has a file-name field."""
    def dialog():
        for x in a11y.windows(p.app):
            if not a11y.is_showing(x):
                continue
            if title_start is not None and not x.name.startswith(title_start):
                continue
            fields = a11y.matching(x, role="text", name="File name:")
            if fields:
                return fields[0]
        return None
    field = wait_for(f"the file dialog of {what} opens", dialog)
    a11y.click(field)
    a11y.keys("ctrl+a")  # replace the proposed name
    a11y.type_text(path)
    a11y.keys("Return")


def label_starting(window, start):
    for n in a11y.matching(window, role="label"):
        if n.name.startswith(start):
            return n.name
    return None


def export_and_import(p, w):
    """File > Export to XML of the listed catalogue, then File > Import from XML into a new
    catalogue: the new catalogue holds the same rows, and a search finds them in both."""
    listed = [f for f in os.listdir(CATALOGUES) if f.endswith(".vrx") and f != "base.vrx"][0]
    xml = os.path.join(WORK, "exported.xml")
    again = os.path.join(CATALOGUES, "again.vrx")

    menu_command(w, "File", "Export to XML")
    porter = porter_window(p)
    check_centred(p.app, "Porter")
    popup = wait_for("the export page shows its catalogue popup",
                     lambda: a11y.matching(porter, role="combo box")[0])
    if not popup.name or popup.name == listed:
        raise StepFailed(f"the catalogue popup is heard by its value, not by a name: {popup.name!r}")
    # Down on the closed popup shows its next row; the keyboard stays on the popup alone.
    wait_for("the catalogue popup has the keyboard focus", lambda: focused(popup), 10)
    a11y.keys("Down")
    wait_for("Down shows a catalogue in the popup", lambda: popup.queryText().characterCount > 0, 10)
    heard = [(n.getRoleName(), n.name) for n in a11y.matching(porter, showing=False) if focused(n)]
    if heard != [("combo box", popup.name)]:
        raise StepFailed(f"after Down on the closed popup, these are heard as focused: {heard}")
    choose_in_popup(p, popup, listed)
    rows = len(FILES) + 2  # the files, the two folders
    wait_for("the export page asks about the catalogue's rows",
             lambda: label_starting(porter, f"Export {rows} records to XML file?"), 20)
    a11y.click(wait_for("OK is shown", lambda: a11y.matching(porter, role="push button", name="OK"))[0])
    answer_file_dialog(p, "the export", xml)
    wait_for("the export ends with its finish text",
             lambda: label_starting(porter, f"Finished - {rows} records exported"), 60)
    a11y.click(a11y.matching(porter, role="push button", name="OK")[0])
    wait_for("OK closes the Porter window after the export",
             lambda: not [x for x in a11y.windows(p.app) if a11y.is_showing(x) and x.name == "Porter"], 20)

    menu_command(w, "File", "Import from XML")
    porter = porter_window(p)
    fresh = wait_for("the import page offers a new catalogue",
                     lambda: [n for n in a11y.matching(porter) if n.name == "new"])[0]
    if fresh.getRoleName() != "radio button":
        raise StepFailed(f"the choice 'new' is heard as a {fresh.getRoleName()}, not a radio button")
    # Chosen with the keyboard: Tab to it, Space.
    tab_to("the choice 'new'", lambda: fresh)
    a11y.keys("space")
    wait_for("Space chooses 'new'", lambda: fresh.getState().contains(a11y.pyatspi.STATE_CHECKED), 10)
    a11y.click(wait_for("OK is shown", lambda: a11y.matching(porter, role="push button", name="OK"))[0])
    answer_file_dialog(p, "the new catalogue", again, "Create New Database")
    answer_file_dialog(p, "the file to import", xml, "Import XML file")
    wait_for("the import ends with its finish text",
             lambda: label_starting(porter, "Finished"), 60)
    a11y.click(a11y.matching(porter, role="push button", name="OK")[0])

    def stored(path):
        with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
            return sorted(db.execute("SELECT ppath, name, itype, size FROM paths"))
    if stored(again) != stored(os.path.join(CATALOGUES, listed)):
        raise StepFailed("the re-imported catalogue does not hold the exported rows")
    wait_for("the catalogue list shows the imported catalogue", lambda: rows_of(catalogue_list(w), 3), 30)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def error_report_leaves_the_keyboard(p, w):
    """An Advanced search whose condition every catalogue refuses opens the error-report window
    while the user types in the search field: it shows without the keyboard focus, so what is
    typed next still goes into the field, and the log holds the reports alone."""
    mode = wait_for("the search-mode button is shown",
                    lambda: a11y.matching(w, role="push button", name="Basic search"))[0]
    for name in ("Files only", "Folders only", "Advanced search"):
        a11y.click(mode)
        mode = wait_for(f"the search mode becomes {name!r}",
                        lambda: (a11y.matching(w, role="push button", name=name) or [None])[0], 10)
    field = search_field(w)
    a11y.click(field)
    a11y.keys("ctrl+a")
    a11y.type_text("nosuchcolumn = 1")
    a11y.keys("Return")
    report = wait_for("the error-report window shows",
                      lambda: [x for x in a11y.windows(p.app) if a11y.is_showing(x) and x.name == "Error report"],
                      30)[0]
    time.sleep(0.5)
    a11y.type_text("xyz")
    wait_for("the keys typed after the report go on into the search field",
             lambda: text_of(search_field(w)) == "nosuchcolumn = 1xyz", 10)
    logs = [text_of(n) for n in a11y.matching(report, role="text")]
    if not any("no such column" in log for log in logs) or any("xyz" in log for log in logs):
        raise StepFailed(f"the error log does not hold the reports alone: {logs}")
    a11y.click(mode)  # back to Basic search
    wait_for("the search mode is back to Basic search",
             lambda: a11y.matching(w, role="push button", name="Basic search"), 10)


def shows(table, names):
    """The table when its first column holds exactly these names (in any order)."""
    if table is None:
        return None
    rows = a11y.table_rows(table)
    return table if sorted(r[0] for r in rows) == sorted(names) else None


def row_named(table, name):
    for i, r in enumerate(a11y.table_rows(table)):
        if r[0] == name:
            return i
    raise StepFailed(f"no row named {name!r} in {a11y.table_rows(table)}")


if __name__ == "__main__":
    try:
        run()
    except StepFailed as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
    print("end-to-end: all steps passed")

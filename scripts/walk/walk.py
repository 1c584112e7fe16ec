"""The walk a new user takes through Lorvane, with real input events and AT-SPI.

start -> logon dialog -> type server, port, user, a wrong password, database -> Connect -> the error
box, dismissed, the dialog still open -> the right password -> Connect -> start dialog -> Close ->
main window logged on -> Import 1 File To 1 Table -> File -> the source page -> the file dialog,
its list filtered to XML files, books.xml picked from it -> click the record element -> the
preview's rows -> Next -> the target page -> Create New Table from the source's columns -> the map
-> run, save, reopen, run as Replace -> a second import with the path typed key by key onto that
table as Upsert on "id" (a wrong path typed first: one message, on Enter) -> the ISO subdivisions
file with "Every group", its rows counted against the file -> Import N Files To 1 Table -> the folder page -> examples/inbox ->
Preview -> the file count -> the first file -> a table -> the run over both files -> a batch file,
scheduled and deleted, then run from a shell (status and rows) -> a saved session run -> the object
tree, a data window, an SQL window (a query, then a script typed over the selection) -> Database
Information -> Logoff -> logged off -> Exit.

Each step takes a screenshot into LORVANE_WALK_SHOTS. A step fails when its widget does not
appear, or when an error box is on the screen.
"""
import os
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pyatspi

SHOTS = os.environ["LORVANE_WALK_SHOTS"]
BINARY = os.environ["LORVANE_WALK_BINARY"]
EXAMPLES = os.environ["LORVANE_WALK_EXAMPLES"]
PG = {k: os.environ[f"LORVANE_TEST_PG{k.upper()}"] for k in ("host", "port", "user", "password", "database")}

step_no = 0


class WalkError(Exception):
    pass


def log(text):
    print(f"gui-walk: {text}", flush=True)


def shot(name):
    global step_no
    step_no += 1
    path = os.path.join(SHOTS, f"{step_no:02d}-{name}.png")
    subprocess.run(["import", "-window", "root", path], check=True)
    log(f"step {step_no}: {name} ({path})")


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def walk_tree(acc, depth=0):
    if acc is None or depth > 40:
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk_tree(child, depth + 1)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "Lorvane":
            return a
    return None


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


PROGRAM = None


def find(predicate, what, root=None, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if PROGRAM is not None and PROGRAM.poll() is not None:
            raise WalkError(f"Lorvane ended (status {PROGRAM.returncode}) before {what} appeared")
        base = root or app()
        if base is not None:
            for acc in walk_tree(base):
                try:
                    if predicate(acc):
                        return acc
                except Exception:
                    pass
        time.sleep(0.2)
    raise WalkError(f"{what} did not appear")


def named(name, *roles):
    return lambda a: a.name == name and (not roles or a.getRole() in roles) and showing(a)


def window(title, timeout=15.0):
    return find(named(title, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW),
                f'window "{title}"', timeout=timeout)


def error_boxes():
    a = app()
    if a is None:
        return []
    boxes = []
    for acc in walk_tree(a):
        try:
            if acc.getRole() == pyatspi.ROLE_ALERT and showing(acc):
                texts = [c.name for c in walk_tree(acc) if c.getRole() == pyatspi.ROLE_LABEL and c.name]
                boxes.append(" / ".join(texts) or acc.name)
        except Exception:
            pass
    return boxes


def check_no_error(step):
    boxes = error_boxes()
    if boxes:
        shot(f"{step}-error-box")
        raise WalkError(f"an error box is shown after {step}: {boxes}")


def centre(acc, dx=0.5):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        raise WalkError(f'"{acc.name}" has no place on the screen')
    return int(x + w * dx), int(y + h / 2)


def click(acc, dx=0.5):
    x, y = centre(acc, dx)
    xdo("mousemove", "--sync", str(x), str(y))
    xdo("click", "1")
    time.sleep(0.3)


def type_into(field, text, dx=0.4):
    click(field, dx)
    xdo("key", "--clearmodifiers", "ctrl+a")
    xdo("key", "BackSpace")
    xdo("type", "--delay", "20", text)
    time.sleep(0.2)


def field(dialog, name):
    roles = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY)
    return find(named(name, *roles), f'field "{name}"', root=dialog)


def button(root, name, what=None):
    roles = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
    return find(named(name, *roles), what or f'button "{name}"', root=root)


def enabled(acc):
    s = acc.getState()
    return s.contains(pyatspi.STATE_ENABLED) or s.contains(pyatspi.STATE_SENSITIVE)


def wait_for(condition, what, timeout=15.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.2)
    raise WalkError(what)


def menu_command(menu, item):
    bar_item = find(named(menu, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM), f'menu "{menu}"')
    click(bar_item)
    entry = find(named(item, pyatspi.ROLE_MENU_ITEM), f'menu item "{item}"')
    click(entry)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def label(root, text, what):
    return find(named(text, pyatspi.ROLE_LABEL), f'{what} "{text}"', root=root)


def walk_one_file_wizard(main):
    click(button(main, "Import 1 File To 1 Table", 'toolbar button "Import 1 File To 1 Table"'))
    kind = window("Select Convert Type")
    check_no_error("import")
    shot("wizard-select-convert-type")
    click(button(kind, "OK"))
    source = window("Source")
    check_no_error("the source page")
    shot("wizard-source-page-empty")

    # Browse: the file dialog goes to the examples folder; with its own (default) filter it lists
    # the XML files and not the others, and the file is picked from the list.
    click(button(source, "Open a XML file Browse"))
    picker = find(lambda a: a.getRole() == pyatspi.ROLE_DIALOG and showing(a) and a.name != "Source",
                  "the file dialog")
    time.sleep(0.5)
    xdo("type", "--delay", "20", EXAMPLES + "/")
    xdo("key", "Return")
    books = os.path.join(EXAMPLES, "books.xml")
    file_roles = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM)
    item = find(lambda a: a.name == "books.xml" and a.getRole() in file_roles and showing(a),
                'the file "books.xml" in the dialog\'s list', root=picker)
    others = [a.name for a in walk_tree(picker)
              if a.getRole() in file_roles and showing(a) and a.name in ("books.xif", "books.sql")]
    if others:
        raise WalkError(f"the XML filter lets {others} through")
    shot("wizard-file-dialog")
    # The first click may only close the name box's completion list; the second picks the file.
    click(item)
    click(item)
    click(button(picker, "Open"))
    wait_for(lambda: text_of(field(source, "Open a XML file")) == books, "the file box did not get the file")
    check_no_error("browse")

    # The record element, clicked in the tree; the preview shows its rows.
    tree = find(named("Elements", pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE), "the element tree", root=source)
    record = find(lambda a: a.name == "<book>" and showing(a), 'the tree item "<book>"', root=tree)
    click(record)
    label(source, "3 Rows", "the record count")
    label(source, "<book>", "the value node")
    grid = find(named("Preview", pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE), "the preview grid", root=source)
    find(lambda a: a.name == "bk103" and showing(a), 'the preview cell "bk103"', root=grid)
    check_no_error("the record element")
    shot("wizard-source-page-preview")

    # The text of the file instead of the tree.
    show_as = find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name in ("Show As", "Struct") and showing(a),
                   'the drop-down "Show As"', root=source)
    click(show_as)
    time.sleep(0.5)
    xdo("key", "Down")
    xdo("key", "Return")
    time.sleep(0.5)
    content = find(named("File Content", pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT),
                   "the file's text", root=source)
    if "<catalog>" not in text_of(content):
        raise WalkError("the file's text does not show the file")
    shot("wizard-source-page-text")

    # Next: the target step.
    click(button(source, "Next"))
    target = window("Target")
    check_no_error("next")
    shot("wizard-target-page")
    walk_target_new_table(target, main)


WALK_TABLE = "walk_books"


def combo(root, name, current=None):
    # A drop-down is named by its label; the bridge may name it by its current text instead.
    names = (name, name + " ", current)
    return find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and showing(a) and a.name in names,
                f'the drop-down "{name}"', root=root)


def choose_in(box, text):
    # Open the list, type the entry's start (the list's keyboard search), take it.
    click(box)
    time.sleep(0.5)
    xdo("type", "--delay", "40", text)
    xdo("key", "Return")
    time.sleep(0.5)


def map_cell(target, text):
    grid = find(named("Columns Map", pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE), "the columns map", root=target)
    return find(lambda a: a.name == text and showing(a), f'the map cell "{text}"', root=grid)


def next_from_target(target, step, go_on=False):
    # The checks pass: no message, and the summary page comes up.
    click(button(target, "Next"))
    time.sleep(1.0)
    check_no_error(step)
    boxes = [a for a in walk_tree(app()) if a.getRole() in (pyatspi.ROLE_ALERT,) and showing(a)]
    if boxes:
        shot(f"{step}-message")
        raise WalkError(f"a message is shown after {step}")
    summary = window("Summary")
    shot(f"{step}-passed")
    if go_on:
        return summary
    click(button(summary, "Cancel"))
    wait_for(lambda: not showing(summary), "the wizard did not close")
    return None


def close_run_page(page, step):
    # Close asks once whether to save a changed session: the walk says No.
    click(button(page, "Close"))
    def closed_or_asked():
        return not showing(page) or any(a.getRole() == pyatspi.ROLE_ALERT and showing(a) for a in walk_tree(app()))
    wait_for(closed_or_asked, "the run page neither closed nor asked")
    box = next((a for a in walk_tree(app()) if a.getRole() == pyatspi.ROLE_ALERT and showing(a)), None)
    if box is not None:
        shot(f"{step}-save-question")
        click(button(box, "No"))
    wait_for(lambda: not showing(page), "the wizard did not close")
    check_no_error(step)


def walk_run_save_reopen(main, summary):
    """The import just set up runs from the summary page; the session is saved, the wizard closed,
    the session opened again from the recent list and run once more as "Replace"."""
    table = f"public.{WALK_TABLE}"
    page = run_from_summary(summary, table, 3, "import-run-done")
    click(button(page, "Save Session"))
    dialog = window("Save Session")
    type_into(field(dialog, "Session File"), "walk import")
    shot("import-save-session")
    click(button(dialog, "OK"))
    wait_for(lambda: not showing(dialog), "the save dialog did not close")
    saved = os.path.join(os.environ["HOME"], "Documents", "Lorvane", "walk_import.xif")
    wait_for(lambda: os.path.exists(saved), f"{saved} was not written")
    click(button(page, "Close"))
    wait_for(lambda: not showing(page), "the wizard did not close")
    check_no_error("close after the import")

    click(button(main, "Select Task", 'toolbar button "Select Task"'))
    start = window("Start a task - Lorvane")
    click(button(start, "Recent 1 To 1 Sessions"), dx=0.88)
    click(find(named(saved, pyatspi.ROLE_MENU_ITEM), f'the recent session "{saved}"'))
    summary = window("Summary")
    check_no_error("reopen the import")
    click(button(summary, "Back"))
    target = window("Target")
    choose_in(combo(target, "Load Type", "Append"), "Rep")
    check_no_error("replace")
    shot("import-reopened-replace")
    summary = next_from_target(target, "replace-next", go_on=True)
    page = run_from_summary(summary, table, 3, "import-replace-done")
    close_run_page(page, "close-after-replace")


def walk_target_new_table(target, main):
    # "Create New Table": the source's columns proposed, the table made, selected and mapped.
    psql(f"drop table if exists public.{WALK_TABLE}")
    click(button(target, "Create New Table"))
    dialog = window("Create Table")
    check_no_error("create new table")
    shot("create-table-dialog")
    type_into(field(dialog, "Table Name"), WALK_TABLE)
    shot("create-table-named")
    click(button(dialog, "OK"))
    message = window("Sql Message")
    label(message, "Table created.", "the create message")
    shot("create-table-created")
    click(button(message, "Close"))
    wait_for(lambda: not showing(dialog), "the create dialog did not close")
    map_cell(target, "id")
    check_no_error("the new table")
    shot("wizard-target-new-table-mapped")
    walk_run_save_reopen(main, next_from_target(target, "target-next", go_on=True))


def walk_target_upsert(main):
    # A second import onto the table the first one made, as Upsert on its id.
    click(button(main, "Import 1 File To 1 Table", 'toolbar button "Import 1 File To 1 Table"'))
    kind = window("Select Convert Type")
    click(button(kind, "OK"))
    source = window("Source")
    books = os.path.join(EXAMPLES, "books.xml")
    # The path typed key by key: checked once, on Enter, never per keystroke. A wrong one gives
    # one message; the right one none.
    box = field(source, "Open a XML file")
    click(box, 0.4)
    xdo("type", "--delay", "20", books + "x")
    time.sleep(0.3)
    check_no_error("typing a wrong path")
    xdo("key", "Return")
    wait_for(lambda: error_boxes(), "no message for the wrong path")
    time.sleep(0.5)
    boxes = error_boxes()
    if len(boxes) != 1 or f'Xml File: "{books}x" not exists.' not in boxes[0]:
        raise WalkError(f"the wrong path gave {boxes}")
    shot("wizard-source-wrong-path")
    xdo("key", "Return")
    wait_for(lambda: not error_boxes(), "the message did not close")
    type_into(field(source, "Open a XML file"), books)
    time.sleep(0.3)
    check_no_error("typing a path")
    xdo("key", "Return")
    wait_for(lambda: text_of(field(source, "Open a XML file")) == books, "the file box did not keep the path")
    check_no_error("the typed path")
    shot("wizard-source-typed-path")
    tree = find(named("Elements", pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE), "the element tree", root=source)
    click(find(lambda a: a.name == "<book>" and showing(a), 'the tree item "<book>"', root=tree))
    label(source, "3 Rows", "the record count")
    click(button(source, "Next"))
    target = window("Target")
    check_no_error("the second target page")
    choose_in(combo(target, "Table", ""), WALK_TABLE)
    map_cell(target, "id")
    choose_in(combo(target, "Load Type", "Append"), "Ups")
    key = field(target, "Update Key")
    type_into(key, "id")
    xdo("key", "Tab")
    check_no_error("upsert and key")
    shot("wizard-target-upsert-key")
    summary = next_from_target(target, "upsert-next", go_on=True)
    page = run_from_summary(summary, f"public.{WALK_TABLE}", 3, "upsert-run-done")
    close_run_page(page, "close-after-upsert")


ISO_3166_2 = "/usr/share/xml/iso-codes/iso_3166-2.xml"


def open_tree_item(tree, name):
    """Selects the tree item and opens it with the keyboard; returns it."""
    item = find(lambda a: a.name == name and showing(a), f'the tree item "{name}"', root=tree)
    click(item)
    xdo("key", "Right")
    time.sleep(0.5)
    return item


def walk_iso_every_group(main):
    """A real nested file read whole: the record path down to the subdivision entries with "Every
    group" on loads one row per entry, as many as the file holds."""
    # The file has bare "&" in names ("Bikini & Kili"), which expat refuses: escaped before counting.
    with open(ISO_3166_2, encoding="utf-8") as f:
        text = f.read().replace("& ", "&amp; ")
    entries = sum(1 for e in ElementTree.fromstring(text).iter("iso_3166_2_entry"))
    click(button(main, "Import 1 File To 1 Table", 'toolbar button "Import 1 File To 1 Table"'))
    kind = window("Select Convert Type")
    click(button(kind, "OK"))
    source = window("Source")
    type_into(field(source, "Open a XML file"), ISO_3166_2)
    xdo("key", "Return")
    wait_for(lambda: text_of(field(source, "Open a XML file")) == ISO_3166_2, "the file box did not keep the path")
    check_no_error("the ISO file")
    tree = find(named("Elements", pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE), "the element tree", root=source)
    open_tree_item(tree, "<iso_3166_country>")
    open_tree_item(tree, "<iso_3166_subset>")
    click(find(lambda a: a.name == "<iso_3166_2_entry>" and showing(a), 'the tree item "<iso_3166_2_entry>"',
               root=tree))
    every = find(named("Every group", pyatspi.ROLE_CHECK_BOX), 'the check box "Every group"', root=source)
    wait_for(lambda: enabled(every), '"Every group" is not offered')
    shot("wizard-source-iso-first-groups")
    click(every)
    label(source, f"{entries} Rows", "the record count with every group")
    check_no_error("every group")
    shot("wizard-source-iso-every-group")
    click(button(source, "Next"))
    target = window("Target")
    psql("drop table if exists public.walk_iso")
    click(button(target, "Create New Table"))
    dialog = window("Create Table")
    type_into(field(dialog, "Table Name"), "walk_iso")
    click(button(dialog, "OK"))
    message = window("Sql Message")
    label(message, "Table created.", "the create message")
    click(button(message, "Close"))
    wait_for(lambda: not showing(dialog), "the create dialog did not close")
    check_no_error("the ISO table")
    shot("wizard-target-iso-mapped")
    summary = next_from_target(target, "iso-next", go_on=True)
    page = run_from_summary(summary, "public.walk_iso", entries, "iso-run-done")
    close_run_page(page, "close-after-iso")


def walk_folder_wizard():
    menu_command("File", "Import N Files To 1 Table")
    folder = window("Open Source")
    check_no_error("the folder page")
    shot("wizard-folder-page-empty")
    type_into(field(folder, "Data Folder"), os.path.join(EXAMPLES, "inbox"))
    click(button(folder, "Preview"))
    label(folder, "Files : 2", "the file count")
    check_no_error("preview")
    shot("wizard-folder-page-preview")
    click(button(folder, "Next"))
    first = window("Source Config")
    label(first, "2 Rows", "the first file's record count")
    check_no_error("the first file's page")
    shot("wizard-folder-first-file")

    # Two levels: the details' pages and language become columns of their own.
    choose_in(combo(first, "To Sublevel", "1"), "2")
    label(first, "2 Rows", "the first file's record count at two levels")
    check_no_error("the sublevel")

    # On to a table of those columns ("details/pages" goes to details_pages), and the run over
    # both files.
    table = "walk_folder"
    psql(f"drop table if exists public.{table}")
    psql(f"create table public.{table} (id text, author text, title text, price numeric, published text, "
         f"details_pages text, details_language text)")
    click(button(first, "Next"))
    target = window("Target")
    check_no_error("the folder's target page")
    click(button(target, "Refresh Tables"))
    choose_in(combo(target, "Table", ""), table)
    map_cell(target, "id")
    shot("wizard-folder-target")
    summary = next_from_target(target, "folder-target-next", go_on=True)
    click(button(summary, "Next"))
    page = window("Convert")
    output = find(named("Output", pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT),
                  "the folder run's output", root=page)
    close = button(page, "Close")
    wait_for(lambda: enabled(close) and "End Convert" in text_of(output), "the folder run did not end", timeout=60)
    check_no_error("the folder run")
    inbox = os.path.join(EXAMPLES, "inbox")
    expected = 0
    for name in os.listdir(inbox):
        if name.endswith(".xml"):
            with open(os.path.join(inbox, name), "rb") as f:  # files of any encoding
                expected += f.read().count(b"<book ")
    stored = psql(f"select count(*) from public.{table}")
    if stored != str(expected) or f"Total Convert Records: {expected}" not in text_of(output):
        raise WalkError(f"public.{table} holds {stored} rows after the folder run, not {expected}: {text_of(output)!r}")
    shot("wizard-folder-run-done")
    close_run_page(page, "close-after-folder-run")


# The walk's scheduled tasks go to the stand-in crontab over a file of the walk's own (set before
# the program starts), never to the crontab of whoever runs the walk.
WALK_CRONTAB = os.path.join(os.environ["HOME"], "walk-crontab")
os.environ["LORVANE_CRONTAB_FILE"] = WALK_CRONTAB
os.environ["PATH"] = os.path.join(os.path.dirname(EXAMPLES), "tests", "data", "cron") + ":" + os.environ["PATH"]


def walk_batch_file_and_task():
    folder = os.path.join(os.environ["HOME"], "batch walk")
    os.makedirs(folder, exist_ok=True)
    session = os.path.join(folder, "books.xif")
    for name in ("books.xif", "books.xml"):
        with open(os.path.join(EXAMPLES, name), "rb") as src, open(os.path.join(folder, name), "wb") as dst:
            dst.write(src.read())
    psql("drop table if exists public.books")
    psql("create table public.books (id text, author text, title text, price numeric, published text, "
         "pages text, language text)")
    script = os.path.join(folder, "books.sh")
    menu_command("Tools", "Create Batch File")
    dialog = window("Create Batch File")
    type_into(field(dialog, "Session File"), session)
    type_into(field(dialog, "Log File"), os.path.join(folder, "books.log"))
    type_into(field(dialog, "Batch File"), script)
    label(dialog, "PostgreSQL (Target DB)", "the logon line")
    check_no_error("the batch file dialog")
    shot("batch-file-dialog")
    click(button(dialog, "Create & Schedule Task"))
    wizard = window("Scheduled task wizard")
    check_no_error("create and schedule")
    if text_of(field(wizard, "Application:")) != script:
        raise WalkError("the wizard did not get the batch file")
    shot("task-wizard-custom-data")
    click(button(wizard, "Next >"))
    type_into(field(wizard, "Task name"), "walk books")
    kind = find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name in ("Perform this task:", "One time only")
                and showing(a), 'the drop-down "Perform this task:"', root=wizard)
    click(kind)
    time.sleep(0.5)
    xdo("key", "Down")
    xdo("key", "Return")
    time.sleep(0.5)
    for _ in range(3):  # Trigger Details, Account Info, Finish
        click(button(wizard, "Next >"))
        check_no_error("the task wizard")
    label(wizard, "walk books", "the finish page's task")
    find(lambda a: a.getRole() == pyatspi.ROLE_LABEL and " every day, starting " in a.name and showing(a),
         "the finish page's daily schedule", root=wizard)
    shot("task-wizard-finish")
    click(button(wizard, "Finish"))
    tasks = window("Task Scheduler")
    check_no_error("finish")
    cell = find(named("walk books", pyatspi.ROLE_TABLE_CELL), 'the task row "walk books"', root=tasks)
    find(named("Has not run", pyatspi.ROLE_TABLE_CELL), 'the status "Has not run"', root=tasks)
    with open(WALK_CRONTAB, encoding="utf-8") as f:
        if "# Lorvane task: walk books" not in f.read():
            raise WalkError("the task is not on the crontab")
    shot("task-list")
    click(cell)
    click(button(tasks, "Delete"))
    box = find(lambda a: a.getRole() == pyatspi.ROLE_ALERT and showing(a), "the delete question")
    shot("task-delete-question")
    click(button(box, "Yes"))
    wait_for(lambda: not any(a.name == "walk books" and showing(a) for a in walk_tree(tasks)),
             "the task row stayed after Delete")
    with open(WALK_CRONTAB, encoding="utf-8") as f:
        if "walk books" in f.read():
            raise WalkError("the task stayed on the crontab")
    shot("task-deleted")
    click(button(tasks, "Close"))
    wait_for(lambda: not showing(tasks) and not showing(dialog), "the task list and the dialog did not close")
    with open(script, "rb") as f:
        if not f.read().startswith(b"#!/bin/sh\n"):
            raise WalkError("the batch file is not a shell script")
    check_no_error("the batch file walk")

    # The batch file runs the session from a shell, without the window: its exit status and rows.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY",)}
    done = subprocess.run(["/bin/sh", script], env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise WalkError(f"the batch file ended with status {done.returncode}: {done.stdout}{done.stderr}")
    stored = psql("select count(*) from public.books")
    if stored != "3":
        raise WalkError(f"public.books holds {stored} rows after the batch file, not 3")
    if not os.path.exists(os.path.join(folder, "books.log")):
        raise WalkError("the batch file wrote no log")
    log("the batch file ran from a shell: status 0, 3 rows")


def psql(sql):
    env = dict(os.environ, PGPASSWORD=PG["password"])
    out = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", PG["host"], "-p", PG["port"],
                          "-U", PG["user"], "-d", PG["database"], "-c", sql],
                         env=env, check=True, capture_output=True, text=True)
    return out.stdout.strip()


def run_from_summary(summary, table, expected_rows, name):
    """Next on the summary page: the run page runs the import; the rows are checked with psql."""
    click(button(summary, "Next"))
    page = window("Convert")
    output = find(named("Output", pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT),
                  "the run's output", root=page)
    close = button(page, "Close")
    wait_for(lambda: "End Convert" in text_of(output) and enabled(close), "the run did not end", timeout=60)
    check_no_error("the run")
    text = text_of(output)
    if f"Total Convert Records: {expected_rows}" not in text:
        raise WalkError(f"the run's output is {text!r}")
    stored = psql(f"select count(*) from {table}")
    if stored != str(expected_rows):
        raise WalkError(f"{table} holds {stored} rows after the run, not {expected_rows}")
    shot(name)
    return page


def walk_saved_session_run(main):
    """A saved session opened from the main window, run on the run page, saved under a new name,
    closed, opened again from the start dialog's recent list and run again ("Replace")."""
    table = "public.walk_books"
    psql(f"drop table if exists {table}")
    psql(f"create table {table} (id text, author text, title text, price numeric, published text, "
         f"pages text, language text)")
    home = os.environ["HOME"]
    session = os.path.join(home, "walk-books.xif")
    with open(session, "w", encoding="utf-8") as f:
        f.write("[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=File\n"
                f"SourceFile={os.path.join(EXAMPLES, 'books.xml')}\nDataItem=<catalog>|<book>\nSublevel=2\n"
                "DestSchema=public\nDestTable=walk_books\nLoadType=1\n"
                "DestFields=id***|author***|title***|price***|published***|pages***|language***\nErrorsToAllow=50\n")

    # Open 1 To 1 Session: the summary page with the session's description and preview.
    menu_command("File", "Open 1 To 1 Session")
    time.sleep(1.0)
    xdo("type", "--delay", "20", session)
    xdo("key", "Return")
    summary = window("Summary")
    check_no_error("open session")
    memo = find(named("Summary", pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT),
                "the session's description", root=summary)
    if not text_of(memo).startswith("From : "):
        raise WalkError(f"the summary says {text_of(memo)!r}")
    shot("session-summary-page")

    # Run: the rows reach the table.
    page = run_from_summary(summary, table, 3, "run-page-done")

    # Save Session under a bare name: it goes into Documents/Lorvane with "_" for the blank.
    click(button(page, "Save Session"))
    dialog = window("Save Session")
    type_into(field(dialog, "Session File"), "walk session")
    shot("save-session-dialog")
    click(button(dialog, "OK"))
    wait_for(lambda: not showing(dialog), "the save dialog did not close")
    saved = os.path.join(home, "Documents", "Lorvane", "walk_session.xif")
    wait_for(lambda: os.path.exists(saved), f"{saved} was not written")
    check_no_error("save session")

    # Close: the session equals its file, so nothing is asked.
    click(button(page, "Close"))
    wait_for(lambda: not showing(page), "the wizard did not close")
    check_no_error("close")

    # Select Task: the recent sessions list has the saved file first; it opens on the summary page.
    click(button(main, "Select Task", 'toolbar button "Select Task"'))
    start = window("Start a task - Lorvane")
    click(button(start, "Recent 1 To 1 Sessions"), dx=0.88)
    entry = find(named(saved, pyatspi.ROLE_MENU_ITEM), f'the recent session "{saved}"')
    shot("recent-sessions")
    click(entry)
    summary = window("Summary")
    check_no_error("reopen session")
    shot("reopened-summary-page")

    # Run again: "Replace" empties the table first, so it holds the rows once.
    page = run_from_summary(summary, table, 3, "run-page-replace-done")
    click(button(page, "Close"))
    wait_for(lambda: not showing(page), "the wizard did not close")
    check_no_error("close after the second run")
    psql(f"drop table {table}")


def walk_workbench(main):
    # The table the data window shows: made here with psql (a copy of the demo's books table).
    env = dict(os.environ, PGPASSWORD=PG["password"])
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", PG["host"], "-p", PG["port"], "-U", PG["user"], "-d", PG["database"],
                    "-c", "set client_min_messages = warning; drop table if exists walk_books; "
                          "create table walk_books (id text primary key, author text, title text, price numeric(8,2)); "
                          "insert into walk_books values ('bk101', 'Gambardella', 'XML Developer''s Guide', 44.95), "
                          "('bk102', 'Ralls', 'Midnight Rain', 5.95), ('bk103', 'Corets', 'Maeve Ascendant', 5.95)"],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    # The tree was read at logon: Refresh from its menu lists the new table.
    tree = find(named("Database Objects"), "the object tree", root=main)
    x, y = centre(tree)
    xdo("mousemove", "--sync", str(x), str(y))
    xdo("click", "3")
    time.sleep(0.5)
    xdo("key", "Down")  # "Refresh", the menu's first item
    xdo("key", "Return")
    item = find(named("walk_books"), 'the tree item "walk_books"', root=tree)
    x, y = centre(item)
    xdo("mousemove", "--sync", str(x), str(y))
    xdo("click", "--repeat", "2", "1")
    grid = find(named("Result Grid"), "the data window's grid", root=main)
    find(lambda a: a.name == "Maeve Ascendant" and showing(a), 'the cell "Maeve Ascendant"', root=grid)
    check_no_error("view data")
    shot("data-window-walk-books")

    # A query window: a query opens in the grid, a script reports the rows it changed.
    menu_command("File", "Sql Query")
    editor = find(named("SQL"), "the SQL editor", root=main)
    click(editor)
    xdo("type", "--delay", "10", "select id, title, price from walk_books order by price")
    xdo("key", "F5")
    find(lambda a: a.name == "XML Developer's Guide" and showing(a), "the query's rows", root=main)
    check_no_error("query")
    shot("sql-window-query")
    # Select everything and type the script over the selection: what runs is what was typed.
    click(editor)
    xdo("key", "--clearmodifiers", "ctrl+a")
    xdo("type", "--delay", "10", "update walk_books set price = price + 1; delete from walk_books where id = 'bk103';")
    xdo("key", "F5")
    info = find(named("Information"), "the information panel", root=main)
    wait_for(lambda: "4 Affected" in text_of(info), "the script did not report 4 affected rows")
    check_no_error("script")
    if psql("select count(*) from walk_books") != "2":
        raise WalkError("the script typed over the selection did not reach the server")
    shot("sql-window-script")


def run():
    # 1. Start: the main window opens and asks for a logon.
    dialog = window("Logon - Lorvane", timeout=30)
    main = window("Lorvane")
    check_no_error("start")
    shot("start-logon-dialog")

    # 2. Type the logon as a person would: click into each box, clear it, type. First a wrong password.
    for name, value in (("Server", PG["host"]), ("Port", PG["port"]), ("Username", PG["user"]),
                        ("Password", PG["password"] + "x")):
        type_into(field(dialog, name), value)
    type_into(field(dialog, "Database"), PG["database"], dx=0.3)
    password = field(dialog, "Password")
    if PG["password"] in text_of(password):
        raise WalkError("the password box shows the password")
    shot("logon-typed-wrong-password")

    # 3. Connect: the server's message in an error box; the dialog stays with what was typed.
    click(button(dialog, "Connect"))
    wait_for(lambda: error_boxes(), "no error box for a wrong password")
    boxes = error_boxes()
    if not any("password authentication failed" in b for b in boxes):
        raise WalkError(f"the error box says {boxes}")
    shot("wrong-password-error")
    xdo("key", "Return")
    wait_for(lambda: not error_boxes(), "the error box did not close")
    find(named("Cannot Connect.", pyatspi.ROLE_LABEL), 'status "Cannot Connect."', root=dialog)
    if text_of(field(dialog, "Username")) != PG["user"]:
        raise WalkError("the dialog lost what was typed")
    shot("still-open-after-failure")

    # 4. The right password: the dialog closes and the start dialog comes up once.
    type_into(password, PG["password"])
    click(button(dialog, "Connect"))
    check_no_error("connect")
    start = window("Start a task - Lorvane")
    shot("start-task-dialog")
    click(button(start, "Close"))
    wait_for(lambda: not showing(start), "the start dialog did not close")

    # 5. The main window is logged on: Logoff usable, Logon not.
    logoff = button(main, "Logoff", 'toolbar button "Logoff"')
    logon = button(main, "Logon", 'toolbar button "Logon"')
    wait_for(lambda: enabled(logoff) and not enabled(logon), "the window did not change to the logged-on state")
    check_no_error("logon")
    shot("logged-on")

    # 6. The one-file wizard: the source page, a file browsed to, its record element, its rows.
    walk_one_file_wizard(main)

    # 6b. Again onto the table just made: Upsert with a key.
    walk_target_upsert(main)

    # 6c. A real nested file, every group of it.
    walk_iso_every_group(main)

    # 7. The folder wizard: the folder page counts the folder's files.
    walk_folder_wizard()

    # 7b. A batch file for a session, scheduled, seen in the task list, deleted.
    walk_batch_file_and_task()

    # 7c. A saved session: opened, run (rows checked with psql), saved, reopened from the recent
    # list and run again with "Replace".
    walk_saved_session_run(main)

    # 7d. The object tree, a data window and an SQL window.
    walk_workbench(main)

    # 8. Database information names the target server.
    menu_command("Database", "Database Information")
    info = window("Database Information")
    memo = find(named("Database Information", pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_DOCUMENT_TEXT),
                "the information text", root=info)
    content = text_of(memo)
    if "[Target DB]" not in content or "Version: " not in content:
        raise WalkError(f"the information text is {content!r}")
    shot("database-information")
    click(button(info, "Close"))
    wait_for(lambda: not showing(info), "the information window did not close")

    # 9. Logoff: the SQL window's typed text is offered for saving first (not kept here); the
    # caption says so and Logon is usable again.
    click(logoff)
    question = find(lambda a: a.getRole() == pyatspi.ROLE_ALERT and showing(a), "the question about the typed SQL")
    texts = [c.name for c in walk_tree(question) if c.getRole() == pyatspi.ROLE_LABEL and c.name]
    if 'Save the SQL text of "Query" before closing it?' not in texts:
        raise WalkError(f"the question says {texts}")
    shot("logoff-typed-sql-question")
    click(button(question, "No"))
    check_no_error("logoff")
    wait_for(lambda: main.name == "Lorvane -- Not Logged On" and enabled(logon) and not enabled(logoff),
             "the window did not change to the logged-off state")
    shot("logged-off")

    # 10. Exit from the File menu.
    menu_command("File", "Exit")


def start_program():
    """Starts Lorvane; a start the X server turned away is tried once more, saying so."""
    for attempt in (1, 2):
        program = subprocess.Popen([BINARY], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.time() + 30
        while time.time() < deadline and program.poll() is None and app() is None:
            time.sleep(0.2)
        if program.poll() is None or attempt == 2:
            return program
        out = program.stdout.read()
        log(f"Lorvane ended at its start (status {program.returncode}):\n{out}")
        if "could not connect to display" not in out:
            return program
    return program


def main():
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    global PROGRAM
    program = PROGRAM = start_program()
    status = 0
    try:
        run()
        program.wait(timeout=15)
        if program.returncode != 0:
            raise WalkError(f"Lorvane ended with status {program.returncode}")
        log(f"done: {step_no} screenshots in {SHOTS}")
    except (WalkError, subprocess.TimeoutExpired) as e:
        log(f"FAILED: {e}")
        try:
            shot("failure")
        except Exception:
            pass
        status = 1
    finally:
        if program.poll() is None:
            program.terminate()
            try:
                program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                program.kill()
        out = program.stdout.read() if program.stdout else ""
        if status and out:
            print(out, file=sys.stderr)
        launcher.terminate()
    return status


if __name__ == "__main__":
    sys.exit(main())

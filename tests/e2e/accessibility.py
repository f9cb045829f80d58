# SPDX-License-Identifier: MIT
"""Reads the launcher's accessibility tree through AT-SPI, as a screen reader does, and checks
that every control a user can reach is announced with a name: that of the label it is labelled
by, or its own. Run with Debian's Python (python3-pyatspi): accessibility.py LAUNCHER-PID."""

import sys
import time

import pyatspi
from gi.repository import Atspi

APPLICATION_TITLE = "Quillmere Engine Launcher"
CAPTION = "Quillmere Engine launcher"

# (role, what a screen reader announces it as) for the controls of the four pages; a control is
# announced by the name of the label it is labelled by, or else by its own name. Roles are
# compared as AT-SPI's numbers, which stay, not its names, which change (AT-SPI 2.56 names a push
# button "button").
EXPECTED = [
    (pyatspi.ROLE_PUSH_BUTTON, "Launch"),
    (pyatspi.ROLE_PUSH_BUTTON, "Exit"),
    (pyatspi.ROLE_PAGE_TAB, "Graphics"),
    (pyatspi.ROLE_PAGE_TAB, "Sound"),
    (pyatspi.ROLE_PAGE_TAB, "About"),
    (pyatspi.ROLE_PAGE_TAB, "Developer"),
    (pyatspi.ROLE_COMBO_BOX, "Resolution"),
    (pyatspi.ROLE_COMBO_BOX, "Monitor frequency"),
    (pyatspi.ROLE_COMBO_BOX, "Bits per pixel"),
    (pyatspi.ROLE_COMBO_BOX, "Z-buffer bits"),
    (pyatspi.ROLE_COMBO_BOX, "Multisampling"),
    (pyatspi.ROLE_COMBO_BOX, "Textures quality"),
    (pyatspi.ROLE_CHECK_BOX, "Fullscreen"),
    (pyatspi.ROLE_CHECK_BOX, "Enable HDR postprocessing"),
    (pyatspi.ROLE_CHECK_BOX, "Enable sound"),
    (pyatspi.ROLE_RADIO_BUTTON, "Built-in subsystem (basic)"),
    (pyatspi.ROLE_CHECK_BOX, "Force run on non-compatible GPU (default: disabled)"),
    (pyatspi.ROLE_CHECK_BOX, "Use outlined fonts (default: enabled)"),
    (pyatspi.ROLE_CHECK_BOX, "Emulate MRT (default: disabled)"),
    (pyatspi.ROLE_CHECK_BOX, "Run internal tests"),
    (pyatspi.ROLE_TEXT, "Module name:"),
]
AUDIO_GROUP = "Audio subsystem:"


def find_application(pid, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == pid:
                if application.childCount > 0:
                    return application
        time.sleep(0.1)
    sys.exit(f"FAIL: no application of process {pid} on the accessibility bus within {seconds} s")


def labels_of(node):
    """The names of the labels node is labelled by."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for index in range(relation.getNTargets()):
                names.append(relation.getTarget(index).name)
    return [name for name in names if name]


def role_name(role):
    """The role's name as this AT-SPI release spells it, for messages."""
    return Atspi.role_get_name(role)


def walk(node, path=()):
    """Every node below node with the path of (role, name) that leads to it."""
    for child in node:
        if child is None:
            continue
        here = path + ((child.getRole(), child.name),)
        yield child, here
        yield from walk(child, here)


def main():
    application = find_application(int(sys.argv[1]))
    failures = []
    if application.name != APPLICATION_TITLE:
        failures.append(f"the application is named {application.name!r}, not {APPLICATION_TITLE!r}")
    windows = [window.name for window in application]
    if windows != [CAPTION]:
        failures.append(f"the application's windows are {windows}, not [{CAPTION!r}]")

    announced = []
    for node, path in walk(application):
        role = node.getRole()
        # An editable combo box's edit field and its pop-up list are parts of the combo box,
        # which takes the focus and carries the label.
        inside_combo_box = any(ancestor == pyatspi.ROLE_COMBO_BOX for ancestor, _ in path[:-1])
        # A label it is labelled by goes first, as screen readers take it before the name.
        names = labels_of(node) or ([node.name] if node.name else [])
        reachable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
        where = " > ".join(f"{role_name(r)} {n!r}" for r, n in path)
        if reachable and not inside_combo_box:
            if not names:
                failures.append(f"reachable but neither named nor labelled: {where}")
            announced.append((role, names[0] if names else ""))
        if role == pyatspi.ROLE_RADIO_BUTTON and node.description != AUDIO_GROUP:
            failures.append(f"the radio button's description is {node.description!r}, not its "
                            f"group {AUDIO_GROUP!r}: {where}")
        if role == pyatspi.ROLE_COMBO_BOX and not labels_of(node):
            failures.append(f"a combo box without a label: {where}")

    for expected in EXPECTED:
        if expected not in announced:
            failures.append(f"no reachable {role_name(expected[0])} announced as {expected[1]!r}")
    # The About picture shows once its page has been shown, which the keys sent before this
    # script ran may still be doing.
    deadline = time.monotonic() + 10
    while True:
        pictures = [node for node, _ in walk(application) if node.getRole() == pyatspi.ROLE_IMAGE]
        if len(pictures) == 2 or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if len(pictures) != 2:
        failures.append(f"{len(pictures)} pictures, not 2")
    for picture in pictures:
        if not picture.name:
            failures.append("a picture without a name")
    groups = [node.name for node, _ in walk(application) if node.getRole() == pyatspi.ROLE_PANEL]
    if AUDIO_GROUP not in groups:
        failures.append(f"no group {AUDIO_GROUP!r}; groups: {groups}")

    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if failures:
        print("--- reachable controls as announced:", file=sys.stderr)
        for role, name in announced:
            print(f"  {role_name(role)}: {name!r}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()

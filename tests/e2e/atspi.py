#!/usr/bin/env python3
"""Reads and works the program's windows through the accessibility bus, as a screen reader does.

atspi.py names              prints "role<TAB>name" for every control a screen reader can land on
atspi.py title TEXT         types TEXT as the label title
atspi.py menu ITEM          carries out the menu command named ITEM
atspi.py label PREFIX       prints the text of the first label whose text starts with PREFIX
atspi.py row TABLE N        prints the cells of row N of the table named TABLE, a TAB between them
"""
import sys
import time

import pyatspi

FOCUSABLE = {"list", "combo box", "text", "push button", "check box", "page tab list", "spin button"}


def application():
    for _ in range(150):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "KVT Lablix":
                return app
        time.sleep(0.1)
    sys.exit("no application KVT Lablix on the accessibility bus")


def nodes(node, depth=0):
    if node is None or depth > 20:
        return
    yield node
    for child in node:
        yield from nodes(child, depth + 1)


def find(role, name):
    for _ in range(50):
        for node in nodes(application()):
            if node.getRoleName() == role and node.name == name:
                return node
        time.sleep(0.1)
    sys.exit(f"no {role} named {name!r}")


def main():
    command = sys.argv[1]
    if command == "names":
        for node in nodes(application()):
            role = node.getRoleName()
            # The rows of a list are its content, not controls of their own.
            if role in FOCUSABLE and node.parent.getRoleName() not in {"list", "combo box"}:
                print(f"{role}\t{node.name}")
    elif command == "title":
        find("text", "Disk Label Title").queryEditableText().setTextContents(sys.argv[2])
    elif command == "menu":
        item = find("menu item", sys.argv[2])
        item.queryAction().doAction(0)
    elif command == "label":
        for _ in range(50):
            for node in nodes(application()):
                if node.getRoleName() == "label" and node.name.startswith(sys.argv[2]):
                    print(node.name)
                    return
            time.sleep(0.1)
        sys.exit(f"no label starting {sys.argv[2]!r}")
    elif command == "row":
        table = find("table", sys.argv[2]).queryTable()
        row = int(sys.argv[3])
        if row >= table.nRows:
            sys.exit(f"the table has {table.nRows} rows")
        print("\t".join(table.getAccessibleAt(row, column).name for column in range(table.nColumns)))
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main()

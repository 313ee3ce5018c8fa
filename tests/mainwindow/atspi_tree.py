#!/usr/bin/python3
"""Reads what a screen reader sees of one process over AT-SPI.

    atspi_tree.py PID tree     every showing object of its windows, one JSON object a line
    atspi_tree.py PID focus    the control that has the keyboard focus (one JSON line)
    atspi_tree.py PID press ROLE NAME   does the first action ("Press") of that showing object

Each line: window (its name), role, name, labelledBy (the names of its labels),
description, states, x, y, width, height; top for a window itself.
Exit status 2 when the process is not on the accessibility bus.
"""
import json
import sys
import time

import pyatspi


def application(pid):
    # The program registers a moment after its window shows.
    for _ in range(50):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.1)
    return None


def describe(node, window):
    states = node.getState()
    names = sorted(pyatspi.stateToString(s) for s in states.getStates())
    try:
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y, w, h = box.x, box.y, box.width, box.height
    except NotImplementedError:
        x = y = w = h = -1
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return {"window": window, "role": node.getRoleName(), "name": node.name or "", "labelledBy": labels,
            "description": node.description or "", "states": names, "x": x, "y": y,
            "width": w, "height": h}


def walk(node, window, out):
    for child in node:
        if child is None:
            continue
        states = child.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        # A window shown over another (the settings window) is its child here.
        inner = child.name if child.getRoleName() == "frame" and child.name else window
        out.append(describe(child, inner))
        walk(child, inner, out)


def walk_nodes(node):
    for child in node:
        if child is None or not child.getState().contains(pyatspi.STATE_SHOWING):
            continue
        yield child
        yield from walk_nodes(child)


def press(app, role, name):
    for win in app:
        if win is None:
            continue
        for node in walk_nodes(win):
            if node.getRoleName() == role and node.name == name:
                node.queryAction().doAction(0)
                return 0
    print("no showing %s named %r" % (role, name), file=sys.stderr)
    return 1


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if app is None:
        print("process %d is not on the accessibility bus" % pid, file=sys.stderr)
        return 2
    if what == "press":
        return press(app, sys.argv[3], sys.argv[4])
    focused = None
    for win in app:
        if win is None or not win.getState().contains(pyatspi.STATE_SHOWING):
            continue
        nodes = [dict(describe(win, win.name), top=True)]
        walk(win, win.name, nodes)
        for node in nodes:
            if what == "tree":
                print(json.dumps(node, ensure_ascii=False))
            elif "focused" in node["states"] and "focusable" in node["states"]:
                focused = node
    if focused:
        print(json.dumps(focused, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())

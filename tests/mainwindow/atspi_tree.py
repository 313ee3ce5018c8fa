#!/usr/bin/python3
"""Reads what a screen reader sees of one process over AT-SPI.

    atspi_tree.py PID tree     every showing object of its windows, one JSON object a line
    atspi_tree.py PID focus    the object that has the keyboard focus (one JSON line)

Each line: window (its title), role, name, description, states, x, y, width, height.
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
    return {"window": window, "role": node.getRoleName(), "name": node.name or "",
            "description": node.description or "", "states": names, "x": x, "y": y,
            "width": w, "height": h}


def walk(node, window, out):
    for child in node:
        if child is None:
            continue
        states = child.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            continue
        out.append(describe(child, window))
        walk(child, window, out)


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if app is None:
        print("process %d is not on the accessibility bus" % pid, file=sys.stderr)
        return 2
    for win in app:
        if win is None or not win.getState().contains(pyatspi.STATE_SHOWING):
            continue
        nodes = [describe(win, win.name)]
        walk(win, win.name, nodes)
        for node in nodes:
            if what == "tree" or "focused" in node["states"]:
                print(json.dumps(node, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())

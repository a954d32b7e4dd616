"""What a screen reader sees of a running application, through AT-SPI (pyatspi).

  atspi_client.py check                      exit 0 when pyatspi and the accessibility bus answer
  atspi_client.py tree APP                   the application's tree as JSON (the list of apps too)
  atspi_client.py do APP ROLE NAME ACTION    runs an action of the first object with that role and name
  atspi_client.py focused APP                the object that has the keyboard focus, as JSON
  atspi_client.py listen APP EVENT ROLE      prints "listening", then the first EVENT whose source has
                                             ROLE, as JSON, and exits

NAME may end in "*" to match by its start. Exit code 2 when the object is not found, 3 when the
application never appears.
"""

import json
import sys
import time

import pyatspi


def app_named(name, wait=60.0):
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.name == name:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def describe(node, deep=True):
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
        action_titles = [action.getDescription(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions, action_titles = [], []
    states = node.getState()
    entry = {
        "role": node.getRoleName(),
        "name": node.name,
        "description": node.description,
        "actions": actions,
        "actionTitles": action_titles,
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "selected": states.contains(pyatspi.STATE_SELECTED),
    }
    if deep:
        children = []
        for child in node:
            if child is None:
                continue
            try:
                children.append(describe(child))
            except Exception:
                # An object that went away while we walked.
                pass
        entry["children"] = children
    return entry


def matches(node, role, name):
    try:
        if node.getRoleName() != role:
            return False
        if name.endswith("*"):
            return node.name.startswith(name[:-1])
        return node.name == name
    except Exception:
        return False


def find(node, role, name):
    if matches(node, role, name):
        return node
    try:
        children = list(node)
    except Exception:
        return None
    for child in children:
        if child is None:
            continue
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def main(argv):
    command = argv[1]
    if command == "check":
        pyatspi.Registry.getDesktop(0).childCount
        return 0
    app = app_named(argv[2])
    if app is None:
        print(json.dumps({"apps": [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]}))
        return 3
    if command == "tree":
        apps = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
        print(json.dumps({"apps": apps, "tree": describe(app)}))
        return 0
    if command == "do":
        role, name, action_name = argv[3], argv[4], argv[5]
        node = find(app, role, name)
        if node is None:
            return 2
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == action_name:
                print(json.dumps({"done": bool(action.doAction(i))}))
                return 0
        return 2
    if command == "focused":
        def focused(node):
            try:
                if node.getState().contains(pyatspi.STATE_FOCUSED):
                    return node
                children = list(node)
            except Exception:
                return None
            for child in children:
                if child is not None:
                    found = focused(child)
                    if found is not None:
                        return found
            return None
        node = focused(app)
        if node is None:
            return 2
        print(json.dumps(describe(node, deep=False)))
        return 0
    if command == "listen":
        event_type, role = argv[3], argv[4]

        def heard(event):
            try:
                if event.source.getRoleName() != role:
                    return
                print(json.dumps({"type": event.type, "detail": event.detail1,
                                  "source": describe(event.source, deep=False)}), flush=True)
            except Exception:
                return
            pyatspi.Registry.stop()

        pyatspi.Registry.registerEventListener(heard, event_type)
        print("listening", flush=True)
        pyatspi.Registry.start()
        return 0
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))

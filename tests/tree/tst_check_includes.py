#!/usr/bin/env python3
"""The include check run on a small tree with planted faults: it must name each of them, and
only them (the fixture also holds every kind of include the rule allows)."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check-includes")
FIXTURE = os.path.join(HERE, "fixture")

CASES = [
    # (arguments, exit code, findings)
    ([], 1, [
        "access/uMenuPermissions.cpp:3: widget header <QAction> below ui",
        "access/uMenuPermissions.cpp:4: widget header <QMenu> below ui",
        'admindata/uBackup.h:4: admindata may not include ui ("ui/uGrid.h")',
        'foundation/uText.cpp:3: foundation may not include access ("access/uUser.h")',
        'projects/uBoard.cpp:3: include "../ui/uGrid.h" climbs out of its folder',
        'projects/uBoard.cpp:4: projects may not include ui ("ui/uGrid.h")',
        "projects/uBoard.cpp:6: widget header <QtWidgets/QWidget> below ui",
        "projects/uBoard.cpp:7: widget header <QWidget> below ui",
        'screens/uProjects.h:3: screens may not include admin ("admin/uUsers.h")',
        'screens/uProjects.h:4: screens may not include shell ("shell/uMain.h")',
        'service/uMessages.h:3: service may not include screens ("screens/uProjects.h")',
        'servicedata/uStore.h:3: servicedata may not include admindata ("admindata/uBackup.h")',
        'session/uState.h:4: session may not include screens ("screens/uProjects.h")',
        'ui/uGrid.cpp:3: ui may not include session ("session/uState.h")',
    ]),
    (["--cycles", "ui,shell"], 1, [
        "ui/uGrid: include cycle: ui/uGrid -> ui/uGridModel",
    ]),
]


def run(arguments, root):
    result = subprocess.run([sys.executable, CHECK, *arguments, root], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines(), result.stderr


def main():
    failures = []
    order_findings = CASES[0][2]
    for arguments, code, findings in CASES:
        expected = findings if not arguments else order_findings + findings
        got_code, got, errors = run(arguments, FIXTURE)
        if got_code != code or sorted(got) != sorted(expected):
            failures.append(f"check-includes {' '.join(arguments)}: exit {got_code}, expected {code}\n"
                            f"  missing: {sorted(set(expected) - set(got))}\n"
                            f"  unexpected: {sorted(set(got) - set(expected))}\n  {errors}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

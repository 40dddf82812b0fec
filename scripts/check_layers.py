#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, bottom up: platform (stand-ins for outside libraries, depends on nothing of ours),
foundation, then crash and domain side by side, calccore, station, reports, and the programs
liveboard, portwarden and tools. A folder may include its own layer and any layer below; two
folders of one rank may not include each other. tests/, bench/ and schema/ may include anything.

Usage: check_layers.py [ROOT]    check the tree at ROOT (default: this script's project)
       check_layers.py --self-test
"""
import os
import re
import sys
import tempfile

RANK = {
    "platform": 0,
    "foundation": 1,
    "crash": 2,
    "domain": 2,
    "calccore": 3,
    "station": 4,
    "reports": 5,
    "liveboard": 6,
    "portwarden": 6,
    "tools": 6,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]*)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")


def violations(root):
    found = []
    for layer, rank in sorted(RANK.items()):
        top = os.path.join(root, layer)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1) not in RANK:
                            continue
                        target = m.group(1)
                        if target == layer:
                            continue
                        if RANK[target] >= rank:
                            rel = os.path.relpath(path, root)
                            found.append(f"{rel}:{number}: {layer} includes {target}/{m.group(2)}")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as root:
        def write(rel, text):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

        write("platform/ini/Ini.h", '#pragma once\n#include <string>\n')
        write("foundation/Log/Log.cpp", '#include "platform/ini/Ini.h"\n#include "foundation/Log/Log.h"\n')
        write("station/views/View.cpp", '#include "domain/cars/Car.h"\n')
        write("tests/x/T.cpp", '#include "reports/a/B.h"\n')
        if violations(root):
            print("self-test: a clean tree was refused", violations(root))
            return 1
        cases = [
            ("platform/ibx/Db.cpp", '#include "foundation/Log/Log.h"\n'),
            ("domain/cars/Car.cpp", '  #  include "crash/FaultPack.h"\n'),
            ("station/views/V.cpp", '#include "reports/framework/X.h"\n'),
        ]
        for rel, text in cases:
            write(rel, text)
            if not any(v.startswith(rel + ":") for v in violations(root)):
                print(f"self-test: the upward include in {rel} was not found")
                return 1
            os.remove(os.path.join(root, rel))
    print("self-test: upward includes found, clean tree passes")
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = violations(root)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) run up a layer")
        return 1
    print("layers: every include points down or within its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

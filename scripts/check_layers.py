#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, bottom up: platform (stand-ins for outside libraries, depends on nothing of ours),
foundation, then crash and domain side by side, calccore, station, reports, and the programs
liveboard, portwarden and tools. A folder may include its own layer and any layer below; two
folders of one rank may not include each other. tests/, bench/ and schema/ may include anything.

An include names a layer however it is written: "station/x.h" or <station/x.h> from the project
root (an include folder of every target), "../../station/x.h" from the including file's folder.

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
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp", ".tpp", ".cpp", ".cc", ".cxx", ".c")


def included(root, folder, line):
    """The included file as a path below root ("station/views/X.h"), or None when the include
    names nothing of the tree (a library's header, a path that leaves the tree)."""
    m = INCLUDE.match(line)
    if not m:
        return None
    quoted = m.group(1) is not None
    name = (m.group(1) if quoted else m.group(2)).replace("\\", "/")
    parts = name.split("/")
    # A quoted include is looked for beside the including file first.
    if quoted and ("." in parts or ".." in parts or os.path.exists(os.path.join(folder, name))):
        path = os.path.normpath(os.path.join(folder, name))
    else:
        path = os.path.normpath(os.path.join(root, name))
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or os.path.isabs(rel):
        return None
    return rel.replace(os.sep, "/")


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
                        target = included(root, folder, line)
                        if target is None or "/" not in target:
                            continue
                        above = target.split("/", 1)[0]
                        if above not in RANK or above == layer:
                            continue
                        if RANK[above] >= rank:
                            rel = os.path.relpath(path, root)
                            found.append(f"{rel}:{number}: {layer} includes {target}")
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
        write("station/views/List.h", '#pragma once\n#include "View.h"\n#include "../mainwindow/Main.h"\n')
        write("station/mainwindow/Main.h", '#pragma once\n#include <QWidget>\n#include <fmt/format.h>\n')
        write("reports/a/B.inl", '#include <station/views/List.h>\n#include "../../domain/cars/Car.h"\n')
        write("tests/x/T.cpp", '#include "reports/a/B.h"\n')
        if violations(root):
            print("self-test: a clean tree was refused", violations(root))
            return 1
        cases = [
            ("platform/ibx/Db.cpp", '#include "foundation/Log/Log.h"\n'),
            ("domain/cars/Car.cpp", '  #  include "crash/FaultPack.h"\n'),
            ("station/views/V.cpp", '#include "reports/framework/X.h"\n'),
            ("station/views/W.cpp", '#include <reports/framework/X.h>\n'),
            ("domain/cars/Car.h", '#pragma once\n#include "../../calccore/import/Alg.h"\n'),
            ("calccore/import/Alg.cpp", '#include "../../station/views/View.h"\n'),
            ("foundation/Log/Log.inl", '#include "domain/cars/Car.h"\n'),
            ("foundation/Log/Log.hxx", '#include <crash/FaultPack.h>\n'),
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

#!/usr/bin/env python3
"""Checks that includes run one way through the source tree.

core <- io <- scripting <- render <- app <- mcp: a file may include its own layer and the layers
before it, never one after it. Also refuses two modules (a .hpp with its .cpp) of different folders that include each other,
a cycle the layer order alone does not catch inside one layer.
Prints every offending include as FILE:LINE and exits 1 when there is one.
Usage: scripts/check_layers.py [SRC_DIR]
"""
import os
import re
import sys

LAYERS = ["core", "io", "scripting", "render", "app", "mcp"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(rel):
    top = rel.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    src = os.path.normpath(src)
    faults = []
    module_edges = {}  # (from module, to module) -> first FILE:LINE; a module is a path less its suffix
    for dirpath, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src)
            own = layer_of(rel)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    other = layer_of(target)
                    where = "%s:%d" % (os.path.join("src", rel), number)
                    if own is not None and other is not None and other > own:
                        faults.append("%s: %s includes %s, a later layer" % (where, LAYERS[own], target))
                    a, b = os.path.splitext(rel)[0], os.path.splitext(target)[0]
                    if other is not None and os.path.dirname(a) != os.path.dirname(b):
                        module_edges.setdefault((a, b), where)
    for (a, b), where in sorted(module_edges.items()):
        if a < b and (b, a) in module_edges:
            faults.append("%s and %s: %s and %s include each other" % (where, module_edges[(b, a)], a, b))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

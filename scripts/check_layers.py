#!/usr/bin/env python3
"""Checks the layout of the source tree: what each file may include, and what it may not do.

1. Folder order. core <- io <- scripting <- render <- app <- mcp: a file may include its own layer
   and the layers before it, never one after it.
2. System headers per layer. Dear ImGui and GLFW belong to app; OpenGL and EGL (epoxy, GL/, EGL/,
   KHR/) belong to render/gpu, the one place that speaks GL. None of them in core or io, which
   build without a window.
3. No printing in core or io outside core/platform: they report through results and the log
   (core/platform/log), so a headless run's output and a library caller's terminal stay theirs.
4. No include cycle of any length, between modules (a .hpp with its .cpp, named by its path less
   the suffix) or between rooms, within a folder or across folders. A room is a folder with all
   its subfolders: core/edit/undo/stack.hpp belongs to core, core/edit and core/edit/undo, and
   rooms are counted to each depth in turn, so core/edit/undo -> core/project -> core/edit is a
   loop of core/edit and core/project although no two literal folders include each other.
5. The app root's own headers (app/quarrend_app.hpp, app/root_state.hpp, app/root_steps.hpp) are
   included only by the files beside them in app/: a feature works on its own state and the
   context it is given, and the agent's tools go through their own door, not through the whole
   application.
6. No OpenGL or EGL header reaches a file outside render/gpu through one of our own headers
   (render/gpu/gpu_internal.hpp included from render/terrain hands GL on just as <epoxy/gl.h>
   would).
7. No QuarrendApp:: member function is defined under mcp/: the application's members are the app
   root's, and the tools reach it through the interface made for them.
8. app/ is its root's files and wings, in one order: root -> agent -> windows -> panels -> views ->
   map_tools -> kit. A wing's files include their own wing and the wings after it, never one
   before it nor the root; a folder directly in app/ is a wing or one of the root's own (cli).

Every fault is printed as FILE:LINE with what it breaks; the exit status is 1 when there is one.

Usage: scripts/check_layers.py [SRC_DIR]
       scripts/check_layers.py --expect REGEX SRC_DIR
The second form is for the planted trees of the check's own tests: it succeeds only when the tree
fails the check and some fault line matches REGEX.
"""
import bisect
import os
import re
import sys

LAYERS = ["core", "io", "scripting", "render", "app", "mcp"]
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.M)

# System headers that only some folders may include: (what, header pattern, folders allowed).
# A folder allows its subfolders too.
SYSTEM_HEADERS = [
    ("Dear ImGui", re.compile(r"^(imgui[^/]*\.h|imgui/.*|backends/imgui_impl_.*)$"), ["app"]),
    ("GLFW", re.compile(r"^GLFW/"), ["app"]),
    ("OpenGL/EGL", re.compile(r"^(epoxy|GL|GLES\d*|EGL|KHR)/"), ["render/gpu"]),
]

# Writing to the terminal: the standard streams, the stdio printers, and the raw descriptors 1
# and 2. Matched on code with comments and string literals blanked out.
PRINTING = re.compile(
    r"\bstd::(cout|cerr|clog|wcout|wcerr|wclog|print|println|puts|printf|putchar|perror)\b"
    r"|(?<![\w.>])(?:::)?(printf|vprintf|puts|putchar|perror)\s*\("
    r"|\b(fprintf|vfprintf|fputs|fputc|putc|fwrite|fflush)\s*\([^;]*\b(stdout|stderr)\b"
    r"|(?<![\w.>])(?:::)?write\s*\(\s*(1|2|STDOUT_FILENO|STDERR_FILENO)\s*,"
)
NO_PRINTING = ["core", "io"]

# Headers of the app root that only the files directly in app/ may include.
APP_ROOT = "app"
APP_ROOT_HEADERS = ["app/quarrend_app.hpp", "app/root_state.hpp", "app/root_steps.hpp"]

# A member of the application defined outside it: "QuarrendApp::name(...) ... {" at the start of
# a declaration (after a statement, a closed block, or an opened one such as a namespace), matched
# on code with comments and string literals blanked out.
APP_MEMBER_DEFINITION = re.compile(
    r"(?:^|[;{}])[^;{}()]*?\bQuarrendApp::(~?\w+)\s*\([^;{}]*\)[^;{}()]*\{")
NO_APP_MEMBERS = ["mcp"]

# The wings of app/ in their order, after the root: what each holds is in src/app/README.md.
APP_WINGS = ["agent", "windows", "panels", "views", "map_tools", "kit"]
APP_ROOT_FOLDERS = ["cli"]

# Folders whose files still reach the application through its root while their door is being
# built: their faults of rules 5 and 7 are printed as notes on the real tree (the planted trees
# of the check's tests get them as faults). Empty this list as soon as mcp/ passes.
WAITING_FOR_THEIR_DOOR = []
DOOR_FAULTS = ("the app root's own header", "the application's members belong to app/")
PRINTING_ALLOWED = ["core/platform"]

# Include edges the cycle check does not follow, each with the file that makes it; every other
# edge, and so every new cycle, is checked. Only app/ may have entries, and the check prints
# "note: ... no longer needed" for an entry whose edge is gone.
APP_FOLDER_CYCLE_EXCEPTIONS = []
# Loops between rooms of app/ that are still being taken apart: a loop whose rooms all lie in one
# of these sets is printed as a note; a loop that reaches a room outside them is a fault. Shrink
# a set as rooms leave it.
APP_ROOM_LOOPS_WAITING = []
APP_MODULE_CYCLE_EXCEPTIONS = []


def wing_of(rel):
    """The wing of a file under app/ (an index into APP_WINGS), -1 for the root's own files, None
    outside app/ or in a folder of app/ that is neither."""
    parts = rel.split("/")
    if parts[0] != APP_ROOT:
        return None
    if len(parts) == 2 or parts[1] in APP_ROOT_FOLDERS:
        return -1
    return APP_WINGS.index(parts[1]) if parts[1] in APP_WINGS else None


def wing_faults(files, includes):
    """Faults of rule 8: folders of app/ outside the wings, and includes against the wings' order."""
    faults, strays = [], set()
    for rel, _ in files:
        parts = rel.split("/")
        if parts[0] == APP_ROOT and len(parts) > 2 and wing_of(rel) is None and parts[1] not in strays:
            strays.add(parts[1])
            faults.append("src/%s: app/%s/ is not a wing of app/ (%s) nor a folder of its root (%s)" % (
                rel, parts[1], ", ".join(APP_WINGS), ", ".join(APP_ROOT_FOLDERS)))
    name = lambda wing: "the root" if wing == -1 else "app/%s" % APP_WINGS[wing]
    for rel, target, where in includes:
        a, b = wing_of(rel), wing_of(target)
        if a is None or b is None or a == -1 or b >= a:
            continue
        faults.append("%s: %s includes %s, which comes before it in the wings' order (root -> %s)" % (
            where, name(a), target, " -> ".join(APP_WINGS)))
    return faults


def layer_of(rel):
    top = rel.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def within(rel, folders):
    return any(rel == f or rel.startswith(f + "/") for f in folders)


def module_of(rel):
    return os.path.splitext(rel)[0]


def folder_of(rel):
    return os.path.dirname(rel)


def rooms_of(rel):
    """The rooms a file belongs to, outermost first: core/edit/undo/stack.hpp is in core,
    core/edit and core/edit/undo. A room counts every file of its subfolders."""
    parts = folder_of(rel).split("/") if folder_of(rel) else []
    return ["/".join(parts[:depth]) for depth in range(1, len(parts) + 1)]


def room_at(rel, depth):
    """The file's room when rooms are counted to the given depth: its folder cut to that many
    parts (a file of a shallower folder stays in its own)."""
    rooms = rooms_of(rel)
    return rooms[min(depth, len(rooms)) - 1] if rooms else ""


def room_edges(includes, depth):
    """{room: {room it includes: witness}} at the given depth, from [(file, target, witness)]."""
    edges = {}
    for rel, target, where in includes:
        a, b = room_at(rel, depth), room_at(target, depth)
        if a != b:
            edges.setdefault(a, {}).setdefault(b, where)
    return edges


# Comments, raw string literals, and ordinary string and character literals, in the order a reader
# meets them.
LEXEMES = re.compile(r'//[^\n]*|/\*.*?\*/|\bR"([^()\\ ]{0,16})\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                     re.S)


def blank_comments_and_strings(text):
    """The text with comments and string and character literals replaced by spaces, lines kept."""
    return LEXEMES.sub(lambda m: "\n".join(" " * len(part) for part in m.group(0).split("\n")), text)


def read_tree(src):
    """Every source file under src: (path relative to src, its lines)."""
    files = []
    for dirpath, dirnames, names in os.walk(src):
        dirnames.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    files.append((os.path.relpath(path, src).replace(os.sep, "/"), f.read()))
    return files


def strongly_connected(edges):
    """The components of more than one node of a graph {node: {successor: witness}}."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in sorted(edges):
        if root in index:
            continue
        # Tarjan's algorithm on an explicit stack of (node, successor iterator).
        work = [(root, iter(sorted(edges.get(root, {}))))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges.get(nxt, {})))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def one_cycle(edges, component):
    """A shortest cycle through the component's first node, as a list of nodes."""
    members = set(component)
    start = component[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for nxt in sorted(edges.get(node, {})):
            if nxt not in members:
                continue
            if nxt == start:
                path = [node]
                while previous[path[-1]] is not None:
                    path.append(previous[path[-1]])
                return list(reversed(path)) + [start]
            if nxt not in previous:
                previous[nxt] = node
                queue.append(nxt)
    return [start, start]


def cycle_faults(kind, edges, excepted, src):
    faults, notes = [], []
    for a, b in excepted:
        if not (within(a, ["app"]) and within(b, ["app"])):
            faults.append("%s cycle exception %s -> %s is outside app/: only app's cycles may wait" % (kind, a, b))
        if b in edges.get(a, {}):
            del edges[a][b]
        elif os.path.isdir(os.path.join(src, "app")):
            notes.append("note: the %s cycle exception %s -> %s is no longer needed" % (kind, a, b))
    for component in strongly_connected(edges):
        cycle = one_cycle(edges, component)
        steps = ["%s (%s)" % (b, edges[a][b]) for a, b in zip(cycle, cycle[1:])]
        faults.append("%s include cycle among %s: %s -> %s" % (kind, ", ".join(component), cycle[0], " -> ".join(steps)))
    return faults, notes


def include_graph(src):
    """The faults found file by file, the module edges, and every include of one of our own files
    as (file, target, witness)."""
    faults, module_edges, includes = [], {}, []
    for rel, text in read_tree(src):
        if within(rel, NO_APP_MEMBERS) and "QuarrendApp::" in text:
            code = blank_comments_and_strings(text)
            line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
            for definition in APP_MEMBER_DEFINITION.finditer(code):
                number = bisect.bisect_right(line_starts, definition.start(1))
                faults.append("src/%s:%d: defines QuarrendApp::%s: the application's members belong to app/" % (
                    rel, number, definition.group(1)))
        own = layer_of(rel)
        line_starts = [0] + [m.end() for m in re.finditer("\n", text)]
        line_of = lambda offset: bisect.bisect_right(line_starts, offset)
        where_of = lambda number: "src/%s:%d" % (rel, number)
        if within(rel, NO_PRINTING) and not within(rel, PRINTING_ALLOWED):
            code = blank_comments_and_strings(text)
            for printing in PRINTING.finditer(code):
                faults.append("%s: prints to the terminal (%s): core and io report through results and the log" % (
                    where_of(line_of(printing.start())), printing.group(0).strip()))
        for include in INCLUDE.finditer(text):
            number = line_of(include.start())
            target, header = include.group(1), include.group(2)
            if target is not None:
                other = layer_of(target)
                if own is not None and other is not None and other > own:
                    faults.append("%s: %s includes %s, a later layer" % (where_of(number), LAYERS[own], target))
                if target in APP_ROOT_HEADERS and folder_of(rel) != APP_ROOT:
                    faults.append("%s: includes %s, the app root's own header: only the files of %s/ "
                                  "itself may; take the feature's state and the context instead" % (
                                      where_of(number), target, APP_ROOT))
                if other is not None:
                    a, b = module_of(rel), module_of(target)
                    if a != b:
                        module_edges.setdefault(a, {}).setdefault(b, where_of(number))
                    includes.append((rel, target, where_of(number)))
                continue
            for what, pattern, allowed in SYSTEM_HEADERS:
                if pattern.match(header) and not within(rel, allowed):
                    faults.append("%s: %s includes <%s>: %s belongs to %s only" % (
                        where_of(number), folder_of(rel) or rel, header, what, " and ".join(allowed)))
    return faults, module_edges, includes


def handed_on_headers(src, includes, what):
    """Faults for each file outside the system header's own folders that includes one of our
    headers through which that system header arrives, with the chain that brings it."""
    pattern, allowed = next((p, a) for w, p, a in SYSTEM_HEADERS if w == what)
    direct = {}
    ours = {}
    for rel, text in read_tree(src):
        for include in INCLUDE.finditer(text):
            target, header = include.group(1), include.group(2)
            if header is not None and pattern.match(header):
                direct.setdefault(rel, header)
    for rel, target, where in includes:
        ours.setdefault(rel, []).append((target, where))
    # The chain from each file to a system header, found depth-first with each file met once.
    chains = {}

    def chain_of(rel, visiting):
        if rel in chains:
            return chains[rel]
        if rel in direct:
            chains[rel] = ["<%s>" % direct[rel]]
            return chains[rel]
        visiting.add(rel)
        found = None
        for target, _ in ours.get(rel, []):
            if target in visiting:
                continue
            below = chain_of(target, visiting)
            if below is not None:
                found = [target] + below
                break
        visiting.discard(rel)
        chains[rel] = found
        return found

    faults = []
    for rel, targets in sorted(ours.items()):
        if within(rel, allowed):
            continue
        for target, where in targets:
            below = chain_of(target, set())
            if below is not None:
                faults.append("%s: %s includes %s, which hands on %s: %s belongs to %s only" % (
                    where, folder_of(rel) or rel, target, " -> ".join(below), what, " and ".join(allowed)))
    return faults


def room_cycles(includes):
    """Every include cycle between rooms, at each depth of counting, each component once:
    [(depth, component, cycle with witnesses)]. At depth 2 core/edit counts every file below it."""
    deepest = max((len(rooms_of(rel)) for rel, _, _ in includes), default=0)
    seen, found = set(), []
    for depth in range(1, deepest + 1):
        edges = room_edges(includes, depth)
        for a, b in APP_FOLDER_CYCLE_EXCEPTIONS:
            if b in edges.get(a, {}):
                del edges[a][b]
        for component in strongly_connected(edges):
            if tuple(component) in seen:
                continue
            seen.add(tuple(component))
            cycle = one_cycle(edges, component)
            steps = ["%s (%s)" % (b, edges[a][b]) for a, b in zip(cycle, cycle[1:])]
            found.append((depth, component, "%s -> %s" % (cycle[0], " -> ".join(steps))))
    return found


def check(src, strict=False):
    faults, module_edges, includes = include_graph(src)
    faults += handed_on_headers(src, includes, "OpenGL/EGL")
    faults += wing_faults(read_tree(src), includes)
    notes = []
    if not strict:
        waiting = [f for f in faults if any(d in f for d in DOOR_FAULTS)
                   and within(f.split(":", 1)[0][len("src/"):], WAITING_FOR_THEIR_DOOR)]
        if waiting:
            notes.append("note: %d includes of the app root or definitions of its members under %s wait for "
                         "their door, the first: %s" % (len(waiting), ", ".join(WAITING_FOR_THEIR_DOOR), waiting[0]))
        faults = [f for f in faults if f not in waiting]
    found, said = cycle_faults("module", module_edges, APP_MODULE_CYCLE_EXCEPTIONS, src)
    faults += found
    notes += said
    for a, b in APP_FOLDER_CYCLE_EXCEPTIONS:
        if not (within(a, ["app"]) and within(b, ["app"])):
            faults.append("folder cycle exception %s -> %s is outside app/: only app's cycles may wait" % (a, b))
        elif not any(room_at(rel, len(rooms_of(a + "/x"))) == a and room_at(target, len(rooms_of(b + "/x"))) == b
                     for rel, target, _ in includes) and os.path.isdir(os.path.join(src, "app")):
            notes.append("note: the folder cycle exception %s -> %s is no longer needed" % (a, b))
    for depth, component, cycle in room_cycles(includes):
        if not strict and any(set(component) <= waiting for waiting in APP_ROOM_LOOPS_WAITING):
            notes.append("note: the loop among %s is still being taken apart: %s" % (", ".join(component), cycle))
            continue
        faults.append("folder include cycle among %s: %s (rooms counted to depth %d)" % (
            ", ".join(component), cycle, depth))
    return faults, notes


def main(argv):
    expect = None
    if len(argv) > 1 and argv[1] == "--expect":
        if len(argv) != 4:
            print(__doc__)
            return 2
        expect = re.compile(argv[2])
        argv = [argv[0], argv[3]]
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    src = os.path.normpath(src)
    if not os.path.isdir(src):
        print("no source folder %s" % src)
        return 2
    faults, notes = check(src, strict=expect is not None)
    for line in faults:
        print(line)
    if expect is None:
        for line in notes:
            print(line)
        return 1 if faults else 0
    if any(expect.search(line) for line in faults):
        return 0
    print("expected a fault matching %r, found %s" % (expect.pattern, "none" if not faults else "only the above"))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

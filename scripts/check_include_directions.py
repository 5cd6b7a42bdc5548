#!/usr/bin/env python3
"""Checks that every library folder includes only headers of the folders it
builds on, as docs/layers.txt lists them, and that the libraries' declared
link dependencies (the DEPS of orv_library) point the same way.

usage: check_include_directions.py [repository root]

Prints one line per include or dependency that goes against the directions
(the file, its line, the header or library and the two folders) and exits
with 1; exits with 0 when everything agrees.
"""
import os
import re
import sys

SKIPPED_DIRS = {"tests", "bench", "tools", "fuzz", "node_modules", "build", ".git"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LIBRARY = re.compile(r"\borv_library\(([^)]*)\)", re.S)
LIBRARY_KEYWORDS = {"RECURSE", "EXCLUDE", "DEPS"}


def read_layers(path):
    layers = {}
    errors = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, rest = line.partition(":")
            folder = folder.strip().rstrip("/")
            if not sep or not folder:
                errors.append(f"{path}:{number}: expected 'folder: folders it builds on'")
                continue
            if folder in layers:
                errors.append(f"{path}:{number}: {folder} is listed twice")
            layers[folder] = [d.rstrip("/") for d in rest.split()]
    for folder, deps in layers.items():
        for dep in deps:
            if dep not in layers:
                errors.append(f"{path}: {folder} builds on {dep}, which is not listed")
    return layers, errors


def reachable(layers):
    """Each folder's transitive set of folders it may include; the cycles."""
    closure = {}
    cycles = []
    state = {}

    def visit(folder, trail):
        if state.get(folder) == "done":
            return closure[folder]
        if state.get(folder) == "open":
            cycles.append(" -> ".join(trail[trail.index(folder):] + [folder]))
            return set()
        state[folder] = "open"
        seen = set()
        for dep in layers.get(folder, []):
            seen.add(dep)
            seen |= visit(dep, trail + [folder])
        state[folder] = "done"
        closure[folder] = seen
        return seen

    for folder in layers:
        visit(folder, [])
    return closure, cycles


def owner(path, folders):
    """The longest listed folder holding `path` (a path from the root)."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def holds_cmake(folder):
    for dirpath, dirnames, filenames in os.walk(folder):
        dirnames[:] = [d for d in dirnames if d not in SKIPPED_DIRS]
        if "CMakeLists.txt" in filenames:
            return True
    return False


def source_files(root, top):
    base = os.path.join(root, top)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def declared_libraries(root, tops):
    """(target, folder, [deps], file, line) of every orv_library call."""
    found = []
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            if "CMakeLists.txt" not in filenames:
                continue
            path = os.path.join(dirpath, "CMakeLists.txt")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            folder = os.path.relpath(dirpath, root).replace(os.sep, "/")
            for m in LIBRARY.finditer(text):
                words = re.sub(r"#[^\n]*", "", m.group(1)).split()
                if not words:
                    continue
                deps, section = [], None
                for w in words[1:]:
                    if w in LIBRARY_KEYWORDS:
                        section = w
                    elif section == "DEPS":
                        deps.append(w)
                line = text.count("\n", 0, m.start()) + 1
                found.append((words[0], folder, deps,
                              os.path.relpath(path, root).replace(os.sep, "/"), line))
    return found


def check_links(root, tops, layers, closure):
    errors = []
    libraries = declared_libraries(root, tops)
    folder_of = {name: folder for name, folder, _, _, _ in libraries}
    for name, folder, deps, path, line in libraries:
        mine = owner(folder, layers)
        if mine is None:
            continue  # reported with its files
        allowed = closure.get(mine, set()) | {mine}
        for dep in deps:
            if dep not in folder_of:
                continue  # an outside library
            theirs = owner(folder_of[dep], layers)
            if theirs is not None and theirs not in allowed:
                errors.append(f"{path}:{line}: {name} links {dep}: "
                              f"{mine} may not depend on {theirs}")
    return errors


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    layers_path = os.path.join(root, "docs", "layers.txt")
    layers, errors = read_layers(layers_path)
    closure, cycles = reachable(layers)
    errors += [f"{layers_path}: the directions run in a circle: {c}" for c in cycles]

    # Every top folder that holds a listed folder, or a CMakeLists.txt at any
    # depth, is code whose files must all belong to some listed folder.
    tops = sorted({f.split("/")[0] for f in layers})
    for entry in sorted(os.listdir(root)):
        if entry in SKIPPED_DIRS or entry.startswith(".") or entry in tops:
            continue
        if os.path.isdir(os.path.join(root, entry)) and holds_cmake(os.path.join(root, entry)):
            tops.append(entry)

    checked = 0
    for top in tops:
        for path in source_files(root, top):
            folder = owner(path, layers)
            if folder is None:
                errors.append(f"{path}: its folder is not listed in docs/layers.txt")
                continue
            allowed = closure.get(folder, set()) | {folder}
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    if header.startswith(("./", "../")):
                        errors.append(f"{path}:{number}: includes {header}: headers are "
                                      "included by their path from the repository root")
                        continue
                    target = owner(header, layers)
                    if target is None:
                        # Not a header of this repository's libraries: a
                        # header of the same folder by its bare name, or an
                        # outside library's.
                        if "/" in header and header.split("/")[0] in tops:
                            errors.append(f"{path}:{number}: includes {header}, "
                                          "whose folder is not listed in docs/layers.txt")
                        continue
                    checked += 1
                    if target not in allowed:
                        errors.append(f"{path}:{number}: includes {header}: "
                                      f"{folder} may not depend on {target}")
    errors += check_links(root, tops, layers, closure)
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include direction error(s)")
        return 1
    print(f"{checked} includes follow docs/layers.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Counts the members of the classes a source folder declares, from clang's AST.

For every class or struct defined at namespace level in the folder's headers,
prints the member functions declared in it (constructors, destructor and
operators included; what the compiler declares implicitly is not counted) and
its fields. The headers are compiled as the build compiles them: each through
a translation unit of build/compile_commands.json that includes it, with
clang's JSON dump of that class only.

Usage: tools/class_sizes.py [--build build] [--folder src/single] [CLASS...]
"""

import argparse
import concurrent.futures
import json
import pathlib
import re
import shlex
import subprocess
import sys

CLASS_RE = re.compile(r"^(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{", re.MULTILINE)
FUNCTION_KINDS = {"CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl", "FunctionTemplateDecl"}


def compile_flags(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    for arg in args[1:]:
        if arg.startswith(("-I", "-D", "-U", "-std=", "-isystem")) or arg == "-include":
            kept.append(arg)
    return kept


def classes_in(header):
    return CLASS_RE.findall(header.read_text())


def unit_for(header, root, units):
    """A translation unit that includes `header`, directly or through other headers; its own source first."""
    wanted = {header}
    headers = list(header.parent.rglob("*.h"))
    while True:
        includes = [f'#include "{path.relative_to(root / "src")}"' for path in wanted]
        for source in sorted(units, key=lambda source: source != header.with_suffix(".cpp")):
            if source == header.with_suffix(".cpp") or any(line in source.read_text() for line in includes):
                return source
        more = {path for path in headers if any(line in path.read_text() for line in includes)} - wanted
        if not more:
            return None
        wanted |= more


def decoded_objects(text):
    decoder = json.JSONDecoder()
    at = 0
    while True:
        while at < len(text) and text[at] != "{":
            at += 1
        if at >= len(text):
            return
        node, at = decoder.raw_decode(text, at)
        yield node


def count_members(name, source, entry):
    command = ["clang++", *compile_flags(entry), "-fsyntax-only", "-Wno-everything", "-Xclang", "-ast-dump=json",
               "-Xclang", f"-ast-dump-filter={name}", str(source)]
    dump = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True, check=False)
    if dump.returncode != 0:
        raise RuntimeError(f"clang++ failed on {source} for {name}:\n{dump.stderr}")
    for node in decoded_objects(dump.stdout):
        if node.get("kind") != "CXXRecordDecl" or node.get("name") != name or not node.get("completeDefinition"):
            continue
        inner = [child for child in node.get("inner", []) if not child.get("isImplicit")]
        functions = sum(1 for child in inner if child.get("kind") in FUNCTION_KINDS)
        fields = sum(1 for child in inner if child.get("kind") == "FieldDecl")
        return functions, fields
    raise RuntimeError(f"no definition of {name} reached from {source}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build folder holding compile_commands.json")
    parser.add_argument("--folder", default="src/single", help="the source folder whose headers are counted")
    parser.add_argument("classes", nargs="*", help="only these classes")
    options = parser.parse_args()

    root = pathlib.Path(__file__).resolve().parent.parent
    commands = root / options.build / "compile_commands.json"
    if not commands.exists():
        sys.exit(f"{commands} is missing: build first (scripts/build.sh)")
    entries = {pathlib.Path(entry["file"]).resolve(): entry for entry in json.loads(commands.read_text())}
    folder = (root / options.folder).resolve()
    units = [source for source in entries if folder in source.parents]

    jobs = []
    for header in sorted(folder.rglob("*.h")):
        for name in classes_in(header):
            if options.classes and name not in options.classes:
                continue
            source = unit_for(header, root, units)
            if source is None:
                print(f"{name}: no translation unit of {folder} includes {header}", file=sys.stderr)
                continue
            jobs.append((name, header, source))

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        counts = list(pool.map(lambda job: count_members(job[0], job[2], entries[job[2]]), jobs))

    rows = sorted(zip(jobs, counts), key=lambda row: (-row[1][0], row[0][0]))
    print(f"{'class':32} {'functions':>9} {'fields':>6}  header")
    for (name, header, _), (functions, fields) in rows:
        print(f"{name:32} {functions:9} {fields:6}  {header.relative_to(root)}")


if __name__ == "__main__":
    main()

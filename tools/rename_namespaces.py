#!/usr/bin/env python3
"""Gives the files of a folder the namespace of their folder, and updates
every user of the names they declare.

Run from the repository root, then clang-format the files it names:

    tools/rename_namespaces.py [--dry-run] [PATH...]

PATHs (default: src tests bench fuzz) are the files rewritten; the names are
always collected from src/. A name a moved header declares at namespace scope
(types, functions, constants, aliases, plain enumerators) follows its header:

* `old::name` becomes `new::name`;
* where a name was found unqualified before (the code sat in its old
  namespace) and is no longer (either side moved), it is qualified with its
  new namespace;
* a block of forward declarations follows the names it declares.

Comments and string literals are left alone. Names declared in both a moved
and a staying header are reported and left for a reader.
"""

import os
import re
import sys

# (folder under src/, namespace its code had, namespace of the folder).
MOVES = [
    ("image", "burnbox::flash", "burnbox::image"),
    ("download", "burnbox::flash", "burnbox::download"),
    ("definitions", "burnbox::flash", "burnbox::definitions"),
    ("families/dfu_stream", "burnbox::flash", "burnbox::families::dfu_stream"),
    ("families/flash_loader", "burnbox::flash", "burnbox::families::flash_loader"),
    ("families/loader_image", "burnbox::flash", "burnbox::families::loader_image"),
    ("families/parallel_flash", "burnbox::flash", "burnbox::families::parallel_flash"),
]

# The headers of a moved folder whose names came from the old namespace, where
# the folder also holds names that were always in the new one.
MOVED_HEADERS = {
    "families/dfu_stream": ["download_dfu.h"],
    "families/flash_loader": ["after_download_settings.h", "loader_restart.h"],
    "families/loader_image": ["download_loader_stream.h"],
    "families/parallel_flash": ["download_staged_parallel_flash.h"],
}

MOVES += [("app/burnbox-sim", "burnbox::sim", "burnbox::app")]

# (header under src/, namespace its names had, namespace they have now): a
# concept that moved into another folder's header.
HEADER_MOVES = [
    ("flash/custom_definition.h", "burnbox::definitions", "burnbox::flash"),
    ("download/load_maker_asset.h", "burnbox::flash", "burnbox::download"),
]

SOURCE_EXTENSIONS = (".h", ".cpp")
IDENT = re.compile(r"[A-Za-z_]\w*")


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in os.walk(path):
            for name in sorted(names):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.join(folder, name)


def move_of(path):
    """The (old, new) namespaces of a file under a moved folder, or None."""
    rel = os.path.relpath(path, "src")
    for folder, old, new in MOVES:
        if os.path.dirname(rel) == folder:
            return old, new
    return None


def code_only(line, state):
    """The line with comments and literals blanked; state carries an open block comment."""
    out = []
    i = 0
    while i < len(line):
        if state["block"]:
            end = line.find("*/", i)
            if end < 0:
                out.append(" " * (len(line) - i))
                return "".join(out)
            out.append(" " * (end + 2 - i))
            i = end + 2
            state["block"] = False
            continue
        c = line[i]
        if line.startswith("//", i):
            out.append(" " * (len(line) - i))
            return "".join(out)
        if line.startswith("/*", i):
            state["block"] = True
            continue
        if c == 'R' and line.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', line[i:])
            if m:
                end = line.find(")" + m.group(1) + '"', i)
                if end >= 0:
                    stop = end + len(m.group(1)) + 2
                    out.append(" " * (stop - i))
                    i = stop
                    continue
        if c in "\"'":
            j = i + 1
            while j < len(line) and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            out.append(c + " " * (min(j, len(line)) - i - 1) + (c if j < len(line) else ""))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


DECLARATION_PATTERNS = [
    re.compile(r"^(?:template <.*> )?(?:struct|class|union|enum class|enum struct|enum) (\w+)\b(?!;)"),
    re.compile(r"^using (\w+) ="),
    re.compile(r"^using (?:[\w:]+::)(\w+);"),
    re.compile(r"^(?:inline |extern |static )*(?:constexpr |const )+[\w:<>, ]+?[ *&]+(k\w+|\w+)\s*(?:=|\{|;|\[)"),
    re.compile(r"^(?:\[\[nodiscard\]\] )?(?:inline |constexpr |static |extern )*[A-Za-z_][\w:<>, ]*?[ *&]+(\w+)\("),
]


def declared_names(lines):
    """Names declared at namespace scope in a header's own namespace blocks."""
    names = set()
    in_plain_enum = False
    nested = None  # the names of a nested namespace are its own
    for line in lines:
        if in_plain_enum:
            if line.startswith("}"):
                in_plain_enum = False
            else:
                m = re.match(r"\s+([A-Za-z_]\w*)\s*(?:=|,|$)", line)
                if m:
                    names.add(m.group(1))
            continue
        if re.match(r"^enum (?!class|struct)\w+.*\{", line):
            in_plain_enum = True
        if nested:
            if line.startswith("}") and line.rstrip().endswith(f"namespace {nested}"):
                nested = None
            continue
        m = re.match(r"^namespace (\w+) \{", line)
        if m:
            names.add(m.group(1))
            nested = m.group(1)
            continue
        if not line or line[0].isspace() or line.startswith(("}", "#", "/", "namespace", "return", "public", "private")):
            continue
        for pattern in DECLARATION_PATTERNS:
            m = pattern.match(line)
            if m and m.group(1) not in ("operator", "main"):
                names.add(m.group(1))
                break
    return names


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def top_level_blocks(lines):
    """Yields (first line, last line, namespace) of each namespace block at file scope."""
    state = {"block": False}
    depth = 0
    start = None
    name = None
    for index, line in enumerate(lines):
        code = code_only(line, state)
        m = re.match(r"^namespace ([\w:]+) \{", code)
        if depth == 0 and m:
            start, name = index, m.group(1)
        depth += code.count("{") - code.count("}")
        if start is not None and depth == 0:
            yield start, index, name
            start = None


def forward_declared(lines, first, last):
    """The names of a block that only forward-declares classes, or None."""
    names = []
    for line in lines[first + 1 : last]:
        text = line.strip()
        if not text or text.startswith("//"):
            continue
        m = re.match(r"^(?:class|struct) (\w+);$", text)
        if not m:
            return None
        names.append(m.group(1))
    return names


def collect(src):
    """Maps each name of a moved header to (old, new); also the names that stay."""
    moved = {}
    staying = {}
    for path in source_files([src]):
        if not path.endswith(".h"):
            continue
        lines = read(path)
        move = move_of(path)
        for first, last, name in top_level_blocks(lines):
            if forward_declared(lines, first, last) is not None:
                continue
            body = lines[first + 1 : last]
            names = declared_names(body)
            # A nested namespace is a name of the one around it.
            outer, _, inner = name.rpartition("::")
            if outer.startswith("burnbox"):
                staying.setdefault(outer, set()).add(inner)
            header_move = [(old, new) for h, old, new in HEADER_MOVES if os.path.relpath(path, src) == h]
            # Names are collected before and after the move alike, so that the script runs again on
            # code merged after it.
            folder = os.path.dirname(os.path.relpath(path, src))
            listed = MOVED_HEADERS.get(folder)
            if move and name == move[1] and listed is not None and os.path.basename(path) not in listed:
                move_here = None
            else:
                move_here = move
            if move_here and name in move_here:
                for n in names:
                    moved[n] = move
            elif header_move and name == header_move[0][1]:
                for n in names:
                    moved[n] = header_move[0]
            else:
                for n in names:
                    staying.setdefault(name, set()).add(n)
    return moved, staying


def rewrite(path, moved, staying, warnings):
    lines = read(path)
    move = move_of(path)
    # A name the file declares itself (a helper of its own) is never one of another namespace.
    own = declared_names(lines)
    # The namespace each top-level block had and gets.
    renames = {}
    for first, last, name in top_level_blocks(lines):
        forward = forward_declared(lines, first, last)
        if forward is not None:
            homes = {moved[n][1] for n in forward if n in moved and moved[n][0] == name}
            stays = [n for n in forward if not (n in moved and moved[n][0] == name)]
            if len(homes) == 1 and not stays:
                renames[first] = (last, name, homes.pop())
            elif homes:
                warnings.append(f"{path}:{first + 1}: forward declarations of several namespaces")
            continue
        if move and name == move[0]:
            renames[first] = (last, name, move[1])
    lines = split_forward_declarations(lines, renames, moved, staying)
    renames = {}
    for first, last, name in top_level_blocks(lines):
        forward = forward_declared(lines, first, last)
        if forward is not None:
            homes = {moved[n][1] for n in forward if n in moved and moved[n][0] == name}
            stays = [n for n in forward if not (n in moved and moved[n][0] == name)]
            if len(homes) == 1 and not stays:
                renames[first] = (last, name, homes.pop())
            continue
        if move and name == move[0]:
            renames[first] = (last, name, move[1])
    state = {"block": False}
    current = None  # (old, new) of the enclosing top-level block
    block_end = -1
    for index, line in enumerate(lines):
        if index in renames:
            block_end, old, new = renames[index]
            current = (old, new)
            if old != new:
                lines[index] = line.replace(f"namespace {old} {{", f"namespace {new} {{", 1)
        elif current is None:
            m = re.match(r"^namespace ([\w:]+) \{", line)
            if m:
                current = (m.group(1), m.group(1))
                # A block without a rename ends where its brace closes.
                for first, last, name in top_level_blocks(lines):
                    if first == index:
                        block_end = last
        if index == block_end and current is not None:
            old, new = current
            if old != new:
                lines[index] = re.sub(rf"//\s*namespace {re.escape(old)}$", f"// namespace {new}", lines[index])
            current = None
            code_only(line, state)
            continue
        new_line = qualify(lines[index], state, current, moved, staying, own, path, index, warnings)
        if new_line != lines[index]:
            lines[index] = new_line
    text = "\n".join(lines)
    with open(path, encoding="utf-8") as f:
        changed = f.read() != text
    return changed, text


def split_forward_declarations(lines, renames, moved, staying):
    """Moves the forward declarations of staying names out of a renamed block into one of their own."""
    result = []
    pending = {}
    for first, last, name in top_level_blocks(lines):
        if first not in renames and forward_declared(lines, first, last) is not None:
            continue
        block_new = renames[first][2] if first in renames else name
        out = {}
        for i in range(first + 1, last):
            m = re.match(r"^(?:class|struct) (\w+);$", lines[i])
            if not m:
                continue
            declared = m.group(1)
            if declared in moved and moved[declared][0] == name:
                home = moved[declared][1]
            elif declared in staying.get(name, set()):
                home = name
            else:
                continue
            if home != block_new:
                out.setdefault(home, []).append(i)
        if out:
            pending[first] = out
    dropped = {i for out in pending.values() for kept in out.values() for i in kept}
    for index, line in enumerate(lines):
        if index in pending:
            for home, kept in sorted(pending[index].items()):
                result.append(f"namespace {home} {{")
                result.extend(lines[i] for i in kept)
                result.append(f"}}  // namespace {home}")
                result.append("")
        if index not in dropped:
            result.append(line)
    return result


MOVES_BY_OLD = {(old, new) for _, old, new in MOVES}
NOT_TYPES = {"return", "else", "case", "throw", "new", "delete", "co_return", "co_await", "not", "and", "or", "sizeof", "namespace", "using"}


def declares(before, after):
    """Whether the name between `before` and `after` is a declarator (a type precedes it, no type follows)."""
    m = re.search(r"(\w+)\s*$", before)
    return bool(m) and m.group(1) not in NOT_TYPES and re.match(r"\s*[(=;{\[,)]", after) is not None


def relative(namespace):
    return namespace[len("burnbox::") :] if namespace.startswith("burnbox::") else namespace


def encloses(outer, inner):
    return inner == outer or inner.startswith(outer + "::")


def qualify(line, state, current, moved, staying, own, path, index, warnings):
    code = code_only(line, state)
    if code.lstrip().startswith("#"):
        return line
    pieces = []
    last = 0
    for m in IDENT.finditer(code):
        name = m.group(0)
        start, end = m.span()
        before = code[:start].rstrip()
        qualified = re.search(r"((?:\w+::)*\w+)::$", code[:start])
        replacement = None
        if qualified:
            spelled = qualified.group(1)
            target = moved.get(name)
            stays = name in staying.get(target[0], set()) if target else False
            if target and not stays and (spelled == relative(target[0]) or spelled == target[0]):
                full = spelled.startswith("burnbox::")
                if current is not None and encloses(target[1], current[1]):
                    replacement = (qualified.start(1), name)
                else:
                    replacement = (qualified.start(1), f"{target[1] if full else relative(target[1])}::{name}")
        elif current is not None and name not in own and not before.endswith((".", "->", "::")):
            old_here, new_here = current
            home = None
            if name in moved:
                home = moved[name]
            else:
                for ns, names in staying.items():
                    if name in names and ns in {m_old for m_old, _ in MOVES_BY_OLD} and encloses(ns, old_here):
                        home = (ns, ns)
                        break
            if home and (declares(code[:start], code[end:]) or re.search(r"\b(?:TEST|TEST_F|TEST_P)\(\s*(?:\w+,\s*)?$", before + " ")):
                home = None
            if home and encloses(home[0], old_here) and not encloses(home[1], new_here):
                clashes = [ns for ns, names in staying.items() if name in names and ns == home[0]]
                if name in moved and clashes:
                    # Both namespaces declare it (a using-declaration): the old one still does.
                    replacement = (start, f"{relative(home[0])}::{name}")
                else:
                    replacement = (start, f"{relative(home[1])}::{name}")
        if replacement:
            begin, text = replacement
            pieces.append(line[last:begin])
            pieces.append(text)
            last = end
    pieces.append(line[last:])
    return "".join(pieces)


def main(argv):
    dry_run = "--dry-run" in argv
    paths = [a for a in argv if not a.startswith("--")] or ["src", "tests", "bench", "fuzz"]
    moved, staying = collect("src")
    warnings = []
    for path in source_files(paths):
        changed, text = rewrite(path, moved, staying, warnings)
        if changed:
            print(path)
            if not dry_run:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
    for warning in warnings:
        print("warning:", warning, file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])

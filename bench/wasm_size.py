#!/usr/bin/env python3
"""What weighs in a .wasm: its sections, and its code by function and by library.

usage: bench/wasm_size.py FILE.wasm [--top N] [--match REGEX ...]

The function names come from the module's name section: link with --profiling-funcs (or -g) to keep them
(the shipped build strips them; its code is the same size). Sizes are raw bytes; the gzip size of each group
is that of its functions' bodies compressed together, which is close to what that group adds to the
download. Each --match prints the functions whose demangled names match REGEX, added up (e.g. --match
'std::__2::__function' for the std::function wrappers).
"""
import argparse
import collections
import gzip
import re
import shutil
import subprocess
import sys


def leb(data, pos):
    result = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return result, pos


SECTION_NAMES = {0: "custom", 1: "type", 2: "import", 3: "function", 4: "table", 5: "memory", 6: "global",
                 7: "export", 8: "start", 9: "element", 10: "code", 11: "data", 12: "data count"}


def parse(data):
    if data[:4] != b"\0asm":
        sys.exit("not a WebAssembly module")
    pos, sections, bodies, names, imported = 8, [], [], {}, 0
    while pos < len(data):
        sid = data[pos]
        size, start = leb(data, pos + 1)
        end = start + size
        label = SECTION_NAMES.get(sid, str(sid))
        if sid == 0:
            n, p = leb(data, start)
            label = "custom " + data[p:p + n].decode()
            if label == "custom name":
                q = p + n
                while q < end:
                    kind = data[q]
                    sub, q = leb(data, q + 1)
                    if kind == 1:
                        count, r = leb(data, q)
                        for _ in range(count):
                            index, r = leb(data, r)
                            length, r = leb(data, r)
                            names[index] = data[r:r + length].decode("utf-8", "replace")
                            r += length
                    q += sub
        elif sid == 2:
            count, p = leb(data, start)
            for _ in range(count):
                for _ in range(2):
                    length, p = leb(data, p)
                    p += length
                kind = data[p]
                p += 1
                if kind == 0:
                    _, p = leb(data, p)
                    imported += 1
                elif kind == 1:
                    p += 1
                    flags = data[p]
                    _, p = leb(data, p + 1)
                    if flags & 1:
                        _, p = leb(data, p)
                elif kind == 2:
                    flags = data[p]
                    _, p = leb(data, p + 1)
                    if flags & 1:
                        _, p = leb(data, p)
                elif kind == 3:
                    p += 2
        elif sid == 10:
            count, p = leb(data, start)
            for i in range(count):
                body, q = leb(data, p)
                bodies.append((imported + i, data[q:q + body]))
                p = q + body
        sections.append((label, size))
        pos = end
    return sections, bodies, names


def demangle(names):
    tool = shutil.which("llvm-cxxfilt") or shutil.which("c++filt")
    if not tool or not names:
        return names
    out = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return out if len(out) == len(names) else names


LIBRARIES = [
    ("nlohmann-json", r"nlohmann::"),
    ("stb (truetype, image)", r"^stbtt|^stbi|stb_"),
    ("game: framework", r"Utils::|ActionManager|ActionIDHolder|MonoSingleton"),
    ("game: flow", r"Managers::|Controllers::"),
    ("engine: render", r"eng::render::"),
    ("engine: platform", r"eng::platform::"),
    ("engine", r"\beng::"),
    ("data", r"\bdata::|LevelData|CarType|BuildingType|ContentLoader"),
    # The web entry (main_web.cpp): main, with what the link inlined into it (the content loading among it), its
    # frame and draw callbacks, and the page's hooks.
    ("app", r"\bapp::|tools::|^(__original_main|main)$|^\(anonymous namespace\)::(Tick|Draw|Stop|SetScreen)\(|"
            r"^roadlink_"),
    ("game: grid, roads, traffic", r"Grid|Cell|Road|Building|Car\b|Car::|Node|PathFinder|Timer|Tutorial|Mouse3D|"
                                   r"InputManager|Coroutine|Routine"),
    ("C++ library (libc++, libc++abi)", r"std::|__cxa|__cxxabiv1|__gxx|operator new|operator delete|"
                                        r"__cxx_|_Unwind|__dynamic_cast|typeinfo|vtable"),
    ("C library (libc, printf, malloc, math)", r"^(dl|em|_?_?emscripten|__?[a-z]|[a-z])"),
]


def library_of(name):
    if re.fullmatch(r"func\d+", name):
        return "unnamed (link with --profiling-funcs for names)"
    for label, pattern in LIBRARIES:
        if re.search(pattern, name):
            return label
    return "other"


def kb(n):
    return "%.1f" % (n / 1024)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("wasm")
    ap.add_argument("--top", type=int, default=25)
    ap.add_argument("--match", action="append", default=[], metavar="REGEX",
                    help="add up the functions whose demangled names match REGEX")
    args = ap.parse_args()
    data = open(args.wasm, "rb").read()
    sections, bodies, names = parse(data)
    print("%s: %s KB, %s KB gzip" % (args.wasm, kb(len(data)), kb(len(gzip.compress(data, 9)))))
    print("\n| section | KB |\n|---|---:|")
    for label, size in sorted(sections, key=lambda s: -s[1]):
        print("| %s | %s |" % (label, kb(size)))
    raw = [names.get(i, "func%d" % i) for i, _ in bodies]
    pretty = demangle(raw)
    groups = collections.defaultdict(list)
    for (i, body), name in zip(bodies, pretty):
        groups[library_of(name)].append(body)
    print("\n| code by library | functions | KB | KB gzip |\n|---|---:|---:|---:|")
    for label, group in sorted(groups.items(), key=lambda g: -sum(len(b) for b in g[1])):
        size = sum(len(b) for b in group)
        print("| %s | %d | %s | %s |" % (label, len(group), kb(size), kb(len(gzip.compress(b"".join(group), 9)))))
    if args.match:
        print("\n| functions matching | functions | KB | KB gzip |\n|---|---:|---:|---:|")
    for pattern in args.match:
        group = [body for (i, body), name in zip(bodies, pretty) if re.search(pattern, name)]
        size = sum(len(b) for b in group)
        print("| `%s` | %d | %s | %s |" % (pattern.replace("|", "\\|"), len(group), kb(size),
                                          kb(len(gzip.compress(b"".join(group), 9)))))
    print("\n| largest functions | KB |\n|---|---:|")
    ranked = sorted(zip(bodies, pretty), key=lambda x: -len(x[0][1]))[:args.top]
    for (i, body), name in ranked:
        print("| `%s` | %s |" % (name[:110].replace("|", "\\|"), kb(len(body))))


if __name__ == "__main__":
    main()

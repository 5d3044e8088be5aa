#!/usr/bin/env python3
"""Writes a page file of the site smaller, for the download.

usage: minify_page.py SOURCE DEST [CLOSURE_COMPILER]

- .html: every line without its indentation, the lines joined, CSS comments and the spaces around the CSS
  punctuation left out. The page's own texts sit each on one line, so that no space between words is lost.
- .js: through the Closure Compiler (simple optimisations: comments, white space and local names go, the
  properties the game and the tests use keep their names) when its command is given; otherwise copied.
- .webmanifest, .json: the same JSON without white space.
- anything else: copied.

DEST is written whole or not at all.
"""

import json
import os
import re
import shutil
import subprocess
import sys


def minify_html(text):
    def css(match):
        body = re.sub(r"/\*.*?\*/", "", match.group(2), flags=re.S)
        body = "".join(line.strip() for line in body.splitlines())
        body = re.sub(r"\s*([{};,>])\s*", r"\1", body)
        body = re.sub(r":\s+", ":", body)
        body = body.replace(";}", "}")
        return match.group(1) + body + match.group(3)

    text = re.sub(r"(<style>)(.*?)(</style>)", css, text, flags=re.S)
    return "".join(line.strip() for line in text.splitlines())


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit("usage: minify_page.py SOURCE DEST [CLOSURE_COMPILER]")
    source, dest = argv[1], argv[2]
    closure = argv[3] if len(argv) == 4 else None
    tmp = dest + ".tmp"
    if source.endswith(".html"):
        with open(source, encoding="utf-8") as f:
            text = minify_html(f.read())
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
    elif source.endswith((".webmanifest", ".json")):
        with open(source, encoding="utf-8") as f:
            text = json.dumps(json.load(f), separators=(",", ":"), ensure_ascii=False)
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
    elif source.endswith(".js") and closure:
        result = subprocess.run(
            [closure, "--compilation_level", "SIMPLE", "--language_out", "ECMASCRIPT_2017",
             "--warning_level", "QUIET", "--js", source, "--js_output_file", tmp],
            capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"minify_page.py: {source}: the Closure Compiler failed:\n{result.stderr}")
    else:
        shutil.copyfile(source, tmp)
    os.replace(tmp, dest)


if __name__ == "__main__":
    main(sys.argv)

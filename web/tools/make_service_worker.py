#!/usr/bin/env python3
"""Writes the site's service worker (sw.js) from its template, for the files the site holds now.

usage: make_service_worker.py TEMPLATE SITE_DIR

Every file of SITE_DIR is listed for the offline cache, but for sw.js itself and the precompressed
copies (.gz, .br) that the server sends in place of the files they copy. The version is the SHA-256 of
the files' names and contents (its first 16 hex digits), so any change to the build gives a new cache
and an unchanged build keeps its cache. The page is listed both as "./" and as "index.html".
"""

import hashlib
import json
import os
import sys

SKIP_SUFFIXES = (".gz", ".br", ".tmp", ".stamp")
SELF = "sw.js"


def site_files(site):
    files = []
    for folder, dirs, names in os.walk(site):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, site).replace(os.sep, "/")
            if rel == SELF or rel.endswith(SKIP_SUFFIXES):
                continue
            files.append(rel)
    return sorted(files)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_service_worker.py TEMPLATE SITE_DIR")
    template_path, site = sys.argv[1], sys.argv[2]
    with open(template_path, encoding="utf-8") as f:
        template = f.read()
    for marker in ("@VERSION@", "@FILES@"):
        if marker not in template:
            sys.exit(f"make_service_worker.py: {template_path}: expected the marker {marker}")
    files = site_files(site)
    if "index.html" not in files:
        sys.exit(f"make_service_worker.py: {site}: expected index.html in the site")
    digest = hashlib.sha256()
    for rel in files:
        digest.update(rel.encode("utf-8") + b"\0")
        with open(os.path.join(site, rel), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    version = digest.hexdigest()[:16]
    listed = ["./"] + files
    text = template.replace("@VERSION@", version).replace("@FILES@", json.dumps(listed, indent=2))
    out = os.path.join(site, SELF)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)
    print(f"make_service_worker.py: {len(files)} files, version {version}")


if __name__ == "__main__":
    main()

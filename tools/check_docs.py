#!/usr/bin/env python3
"""Keeps the documents true to the code; run by ctest as docs_match_code.

    tools/check_docs.py           reports every drift and ends with status 1 when there is one
    tools/check_docs.py --write   first rewrites the layer diagram of docs/development.md

What it compares:
  layers    the diagram between the "layers" markers in docs/development.md is the one this
            script draws from the barrier_layer() lines (their USES) of core/CMakeLists.txt
  stages    the stages of tools/test.sh (its default list) are those README.md names in its
            "(six stages: `normal`; ...)" sentence, in order and with their number in words, and
            those of the stage table in docs/development.md
  variants  the variants tools/build.sh takes are those docs/development.md lists
  paths     every repository path the Markdown documents (README.md, docs/, tests/serial/, ...) name
            exists: a word starting with one
            of the repository's top folders (core/..., tests/...), a link to a file, and a file
            name in backquotes (`fake_tty_system.h`) somewhere in the repository. A folder named
            in capitals (NAME, KIND), <...>, ... or * in a path stands for any name.
"""
import fnmatch
import os
import re
import subprocess
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEVELOPMENT = "docs/development.md"
BEGIN, END = "<!-- layers: begin (tools/check_docs.py --write) -->", "<!-- layers: end -->"
NUMBERS = "zero one two three four five six seven eight nine ten eleven twelve".split()


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def layer_lines():
    """The core's layers from core/CMakeLists.txt, top first, as the diagram shows them."""
    layers, system_serial = [], []
    platform = []  # per open if(): "Windows", "Linux" or None
    for line in read("core/CMakeLists.txt").splitlines():
        code = line.split("#", 1)[0].strip()
        if re.match(r"if\s*\(\s*WIN32\s*\)", code):
            platform.append("Windows")
        elif re.match(r"if\s*\(", code):
            platform.append(None)
        elif re.match(r"else\s*\(", code) and platform:
            platform[-1] = {"Windows": "Linux", "Linux": "Windows"}.get(platform[-1])
        elif re.match(r"endif\s*\(", code) and platform:
            platform.pop()
        only = next((p for p in reversed(platform) if p), None)
        m = re.match(r"set\s*\(\s*BARRIER_SYSTEM_SERIAL\s+(\S+)\s*\)", code)
        if m:
            system_serial.append((m.group(1), only))
        m = re.match(r"barrier_layer\s*\(\s*\S+\s+(\S+)(.*)\)", code)
        if m:
            words = m.group(2).split()
            part = "PLATFORM_PART" in words
            uses = words[words.index("USES") + 1:] if "USES" in words else []
            uses = [u for u in uses if u != "PLATFORM_PART"]
            layers.append((m.group(1), uses, part, only))

    def name(use):
        if use != "${BARRIER_SYSTEM_SERIAL}":
            return use
        return " | ".join(f"{f} ({p})" if p else f for f, p in sorted(system_serial))

    rows = []
    for folder, uses, part, only in reversed(layers):
        left = f"{folder + (' +' if part else ''):<17}"
        right = ", ".join(name(u) for u in uses) + (f" ({only} only)" if only else "")
        if not uses:
            rows.append(left.rstrip() + (f" ({only} only)" if only else ""))
            continue
        rows += textwrap.wrap(right, 100, initial_indent=left + " ──> ", subsequent_indent=" " * (len(left) + 5),
                              break_on_hyphens=False)
    return rows


def diagram():
    return "\n".join([BEGIN, "```", *layer_lines(), "```", END])


def check_layers(text, problems):
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < 0:
        problems.append(f"{DEVELOPMENT}: the layer diagram's markers are missing")
        return text
    written = text[start:end + len(END)]
    if written != diagram():
        problems.append(f"{DEVELOPMENT}: the layer diagram differs from core/CMakeLists.txt's USES "
                        "(tools/check_docs.py --write draws it again):\n" + diagram())
    return text[:start] + diagram() + text[end + len(END):]


def check_stages(problems):
    m = re.search(r"^\s*\[.*\]\s*\|\|\s*stages=\(([^)]*)\)", read("tools/test.sh"), re.M)
    if not m:
        problems.append("tools/test.sh: its default list of stages (stages=(...)) is not found")
        return
    stages = m.group(1).split()
    readme = read("README.md")
    m = re.search(r"\((\w+) stages: (.*?)\):", readme, re.S)
    if not m:
        problems.append("README.md: the sentence \"(N stages: `normal`; ...):\" is not found")
    else:
        named = re.findall(r"`([\w-]+)`", m.group(2))
        if named != stages:
            problems.append(f"README.md: names the stages {named}, tools/test.sh runs {stages}")
        if m.group(1) != NUMBERS[len(stages)]:
            problems.append(f"README.md: says {m.group(1)} stages, tools/test.sh has {len(stages)}")
    text = read(DEVELOPMENT)
    table = re.findall(r"^\| `([\w-]+)` \| `build[\w-]*/` \|", text, re.M)
    if table != stages:
        problems.append(f"{DEVELOPMENT}: its stage table has {table}, tools/test.sh runs {stages}")
    m = re.search(r"`tools/test.sh` runs (\w+) stages", text)
    if not m or m.group(1) != NUMBERS[len(stages)]:
        problems.append(f"{DEVELOPMENT}: does not say \"`tools/test.sh` runs {NUMBERS[len(stages)]} stages\"")


def check_variants(problems):
    variants = []
    for m in re.finditer(r"^\s*((?:[\w-]+ \| )*[\w-]+)\) variant=", read("tools/build.sh"), re.M):
        variants += [v.strip() for v in m.group(1).split("|")]
    m = re.search(r"a variant being one of (.*?)\(", read(DEVELOPMENT), re.S)
    listed = re.findall(r"`([\w-]+)`", m.group(1)) if m else []
    if sorted(listed) != sorted(["normal"] + [v for v in variants if v != "normal"]) or not variants:
        problems.append(f"{DEVELOPMENT}: lists the build variants {listed}, tools/build.sh takes {variants}")


def tracked_files():
    """The repository's files: git's list, or without git every file but the build folders'."""
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True, text=True).stdout
        return [f for f in out.splitlines() if os.path.exists(os.path.join(ROOT, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, subfolders, names in os.walk(ROOT):
            subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
            files += [os.path.relpath(os.path.join(folder, n), ROOT) for n in names]
        return files


def as_pattern(path):
    parts = []
    for part in path.split("/"):
        part = re.sub(r"<[^>]*>", "*", part)
        part = "*" if re.fullmatch(r"[A-Z][A-Z0-9_]+", part) else part  # NAME, KIND
        parts.append(part.replace("...", "*"))
    return "/".join(parts)


def exists(path, files, folders):
    path = path.rstrip("/")
    if any(c in path for c in "*?"):
        return any(fnmatch.fnmatchcase(f, path) for f in files + folders)
    return path in files or path in folders


def check_paths(documents, problems):
    files = tracked_files()
    folders = sorted({os.path.dirname(f) for f in files} | {"/".join(f.split("/")[:i]) for f in files
                                                           for i in range(1, f.count("/") + 1)})
    tops = sorted({f.split("/")[0] for f in files if "/" in f})
    names = {os.path.basename(f) for f in files}
    word = re.compile(r"(?<![\w./~$%\\-])((?:" + "|".join(map(re.escape, tops)) + r")/[\w./*<>-]*)")
    for document in documents:
        text = read(document)
        here = os.path.dirname(document)
        for number, line in enumerate(text.splitlines(), 1):
            named = set()
            for m in word.finditer(line):
                named.add(m.group(1).rstrip(".,;:"))
            for m in re.finditer(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", line):  # [text](link)
                if not re.match(r"\w+:", m.group(1)):
                    named.add(os.path.normpath(os.path.join(here, m.group(1))))
            for path in sorted(named):
                if not exists(as_pattern(path), files, folders):
                    problems.append(f"{document}:{number}: names {path}, which is not in the repository")
            for m in re.finditer(r"`([\w.-]+\.(?:h|cpp|cmake|sh|py|txt|md|nsi|in|1))`", line):
                if m.group(1) not in names:
                    problems.append(f"{document}:{number}: names the file {m.group(1)}, which is nowhere in the repository")


def main():
    write = "--write" in sys.argv[1:]
    problems = []
    text = read(DEVELOPMENT)
    drawn = check_layers(text, problems)
    if write and drawn != text:
        with open(os.path.join(ROOT, DEVELOPMENT), "w", encoding="utf-8") as f:
            f.write(drawn)
        problems = [p for p in problems if "layer diagram differs" not in p]
        print(f"{DEVELOPMENT}: the layer diagram drawn again")
    check_stages(problems)
    check_variants(problems)
    documents = sorted(f for f in tracked_files() if f.endswith(".md"))
    check_paths(documents, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} drift(s) between the documents and the code")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

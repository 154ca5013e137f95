#!/usr/bin/env python3
"""Reads the call counts the program's runs left (scripts/coverage.sh) and reports, per folder of
src/, the share of functions called and every function none called; then checks the function
list: every function it names must have been called.

usage: coverage-report.py BUILD_DIR COUNTS_DIR LIST_FILE REPORT_FILE
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
SRC = REPO / "src"


def strip_signature(demangled):
    """'void Ns::A<int>::f(int) const' -> ('Ns::A::f', 'Ns::A::f(int)'): the qualified name without
    template arguments or return type, and the same with its parameters."""
    s = demangled.strip()
    for suffix in (" const", " volatile", " &&", " &", " noexcept"):
        while s.endswith(suffix):
            s = s[: -len(suffix)].rstrip()
    params = ""
    if s.endswith(")"):
        depth = 0
        for i in range(len(s) - 1, -1, -1):
            c = s[i]
            if c in ")>":
                depth += 1
            elif c in "(<":
                depth -= 1
                if depth == 0 and c == "(":
                    params = s[i:]
                    s = s[:i]
                    break
    # The return type of a template function comes first, split from the name by a space outside
    # any brackets.
    depth = 0
    cut = 0
    for i, c in enumerate(s):
        if c in "<({[":
            depth += 1
        elif c in ">)}]":
            depth -= 1
        elif c == " " and depth == 0 and not s[:i].endswith("operator"):
            cut = i + 1
    s = s[cut:]
    plain = []
    depth = 0
    i = 0
    while i < len(s):
        c = s[i]
        if s.startswith("operator", i) and depth == 0:
            # operator<, operator<< and kin are names, not template brackets.
            plain.append(s[i:])
            break
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif depth == 0:
            plain.append(c)
        i += 1
    # g++'s ABI tags ("[abi:cxx11]") are not part of the name as written.
    name = re.sub(r"\[abi:[^\]]*\]", "", "".join(plain))
    return name, name + params.replace(" ", "")


def gcov_json(stems, work):
    """Runs gcov on a batch of count stems (each a .gcno with its .gcda when the program ran it)."""
    out = subprocess.run(["gcov", "--json-format", "--stdout"] + [str(s) + ".gcno" for s in stems],
                         cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    docs = []
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        line = line.strip()
        if line.startswith("{"):
            docs.append(json.loads(line))
    return docs


def collect(build, counts):
    build = build.resolve()
    gcnos = sorted((build / "src").rglob("*.gcno"))
    gcdas = {}
    for p in counts.rglob("*.gcda"):
        gcdas[p.as_posix()] = p
    work = Path(tempfile.mkdtemp(prefix="morvane-coverage-"))
    try:
        stems = []
        for i, g in enumerate(gcnos):
            rel = g.relative_to(build).with_suffix(".gcda").as_posix()
            stem = work / str(i)
            shutil.copyfile(g, stem.with_suffix(".gcno"))
            for key, p in gcdas.items():
                if key.endswith("/" + rel):
                    shutil.copyfile(p, stem.with_suffix(".gcda"))
                    break
            stems.append(stem)
        batches = [stems[i:i + 16] for i in range(0, len(stems), 16)]
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            docs = [d for batch in pool.map(lambda b: gcov_json(b, work), batches) for d in batch]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    # One entry per function of src/, however many objects carry it (inline and template code):
    # called when any copy was.
    funcs = {}
    for doc in docs:
        cwd = Path(doc.get("current_working_directory", build))
        for f in doc["files"]:
            path = Path(f["file"])
            if not path.is_absolute():
                path = cwd / path
            try:
                rel = Path(os.path.normpath(path)).resolve().relative_to(SRC)
            except ValueError:
                continue
            for fn in f["functions"]:
                dem = fn.get("demangled_name", fn["name"])
                if dem.startswith(("_GLOBAL__", "__static_initialization")):
                    continue
                key = (rel.as_posix(), fn["start_line"], strip_signature(dem)[0])
                entry = funcs.setdefault(key, {"name": dem, "count": 0})
                entry["count"] += fn["execution_count"]
    return funcs


def read_list(path):
    """[(topic, entry, reason or None, line number)]"""
    topic = None
    rows = []
    for n, raw in enumerate(path.read_text().splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            topic = line[1:-1]
            continue
        reason = None
        if " -- " in line:
            line, reason = (part.strip() for part in line.split(" -- ", 1))
        rows.append((topic, line, reason, n))
    return rows


def matches(entry, name, signature):
    if entry.endswith("::*"):
        scope = entry[:-3]
        owner = name.rsplit("::", 1)[0] if "::" in name else ""
        return owner == scope or owner.endswith("::" + scope)
    target = signature if "(" in entry else name
    entry = entry.replace(" ", "")
    return target == entry or target.endswith("::" + entry)


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    build, counts, list_file, report_file = (Path(a) for a in sys.argv[1:])
    funcs = collect(build, counts)
    if not funcs:
        print("coverage: no functions of src/ found in " + str(build), file=sys.stderr)
        return 1
    ran = sum(1 for e in funcs.values() if e["count"] > 0)
    if ran == 0:
        print("coverage: no program run left counts in " + str(counts), file=sys.stderr)
        return 1

    out = []
    folders = {}
    for (rel, line, _), e in funcs.items():
        folder = str(Path(rel).parent)
        folders.setdefault(folder, []).append((rel, line, e))
    out.append("functions called by a program run, per folder of src/:")
    for folder in sorted(folders):
        items = folders[folder]
        called = sum(1 for *_, e in items if e["count"] > 0)
        out.append(f"  {folder:<18} {100.0 * called / len(items):5.1f}%  {called}/{len(items)}")
    out.append(f"  {'all':<18} {100.0 * ran / len(funcs):5.1f}%  {ran}/{len(funcs)}")

    failures = []
    exempt = []
    names = {key: strip_signature(e["name"]) for key, e in funcs.items()}
    for topic, entry, reason, n in read_list(list_file):
        hit = [(key, e) for key, e in funcs.items() if matches(entry, *names[key])]
        if not hit:
            failures.append(f"  [{topic}] {entry} (line {n}) names no function of src/")
            continue
        if reason is not None:
            exempt.append(f"  [{topic}] {entry} -- {reason}")
            continue
        for (rel, line, _), e in sorted(hit, key=lambda h: h[0]):
            if e["count"] == 0:
                failures.append(f"  [{topic}] {e['name']}  src/{rel}:{line}")

    out.append("")
    out.append("listed functions no program run called:")
    out.extend(failures or ["  none"])
    out.append("")
    out.append("listed functions this client cannot call:")
    out.extend(exempt or ["  none"])
    out.append("")
    out.append("functions no program run called:")
    for folder in sorted(folders):
        for rel, line, e in sorted(folders[folder], key=lambda t: (t[0], t[1])):
            if e["count"] == 0:
                out.append(f"  src/{rel}:{line}  {e['name']}")
    text = "\n".join(out) + "\n"
    report_file.write_text(text)
    print(text, end="")
    if failures:
        print(f"coverage: {len(failures)} listed functions were not called by a program run (or are not found)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

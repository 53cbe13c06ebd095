#!/usr/bin/env python3
"""Writes docs/seams.md from the `// SEAM:` marks in app/mp, or checks it.

    scripts/seams-doc.py           write docs/seams.md
    scripts/seams-doc.py --check   exit 1 when docs/seams.md differs from what
                                   it would write, or when this scan and
                                   .ci/run's grep disagree on the marks

A mark is a line of a .h or .cpp file below app/mp that holds "// SEAM:",
the rule .ci/run counts by (grep -rIn --include='*.h' --include='*.cpp'
'// SEAM:' app/mp); its text is the rest of that line. The page lists the
files by path and each file's texts in line order, without line numbers, so
that an edit elsewhere in a file leaves the page as it is.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys

MARK = "// SEAM:"
SCANNED = "app/mp"
PAGE = "docs/seams.md"

INTRO = """\
# Seams

Where a part of the player calls a neighbour that is not built yet, a seam
stands in: the call as the neighbour will offer it, with a body
that keeps defaults or answers "not available" and logs once, marked
`// SEAM:` in the code (one mark per seam). `.ci/run` prints their count.
The work that builds a neighbour removes its seams. The neighbours still to
come include the media sources' web client (libcurl), the network shares
(SMB, SFTP, FTP, WebDAV), UPnP, DLNA and Chromecast, the online services
(radio directories, news, the remote console), the recording and analysis
work, the output routes and network outputs, the set-up dialogs, and the
main-screen widgets and screens still to be built.

The localisation table's host (`ILocalizationHost`), the database's host
(`db::IDbHost`), the settings store's host and the media sources' host
(`fs::ISourcesHost`) are served by the player (its hosts header,
`player_hosts.h`); their defaults answer only while no player exists.

This page is written by `scripts/seams-doc.py` from the marks: each file
below with its count and the text of each mark (the rest of the marked line;
a mark's comment may go on below it in the code). The CTest case `seams_doc`
fails when the page and the marks differ; after adding or removing a seam,
run `python3 scripts/seams-doc.py`.
"""


def repo_root():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def is_binary(data):
    # grep -I's test: a file holding a zero byte is not text.
    return b"\0" in data


def scan(root):
    """(path relative to root, line number, text) of every mark, by path and line."""
    marks = []
    top = os.path.join(root, SCANNED)
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if not (name.endswith(".h") or name.endswith(".cpp")):
                continue
            path = os.path.join(folder, name)
            # grep -r follows no link it meets on the way down.
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if is_binary(data):
                continue
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            for number, raw in enumerate(data.split(b"\n"), start=1):
                line = raw.decode("utf-8", errors="replace").rstrip("\r")
                at = line.find(MARK)
                if at >= 0:
                    marks.append((relative, number, line[at + len(MARK) :].strip()))
    marks.sort(key=lambda m: (m[0], m[1]))
    return marks


def markdown_text(text):
    # The texts are prose; only what Markdown would read as markup is escaped.
    text = re.sub(r"([\\`*<>\[\]|])", r"\\\1", text)
    return re.sub(r"(?<![A-Za-z0-9])_|_(?![A-Za-z0-9])", r"\\_", text)


def render(marks):
    files = {}
    for path, _, text in marks:
        files.setdefault(path, []).append(text)
    lines = [INTRO, f"In all {len(marks)} seams in {len(files)} files.", ""]
    for path in sorted(files):
        texts = files[path]
        lines += [f"## `{path}`: {len(texts)}", ""]
        for text in texts:
            lines.append(f"- {markdown_text(text) if text else '(no text)'}")
        lines.append("")
    return "\n".join(lines).rstrip("\n") + "\n"


def grep_marks(root):
    """The marks as .ci/run finds them: {(path, line)}."""
    # The C locale: a file is binary by its zero bytes alone, as scan() reads
    # it, whatever encoding the caller's locale would hold against it.
    result = subprocess.run(
        ["grep", "-rIn", "--include=*.h", "--include=*.cpp", MARK, SCANNED],
        cwd=root,
        env={**os.environ, "LC_ALL": "C"},
        capture_output=True,
        check=False,
    )
    if result.returncode not in (0, 1):
        raise RuntimeError("grep failed: " + result.stderr.decode(errors="replace").strip())
    found = set()
    for raw in result.stdout.decode("utf-8", errors="replace").splitlines():
        path, number, _ = raw.split(":", 2)
        found.add((path, int(number)))
    return found


def check(root, page, marks, expected):
    failures = []
    ours = {(path, number) for path, number, _ in marks}
    theirs = grep_marks(root)
    if ours != theirs:
        missing = sorted(theirs - ours)
        extra = sorted(ours - theirs)
        failures.append(
            "this scan and .ci/run's grep disagree on the marks: "
            f"{len(missing)} only grep finds {missing[:5]}, "
            f"{len(extra)} only this scan finds {extra[:5]}"
        )
    try:
        with open(page, encoding="utf-8") as f:
            current = f.read()
    except FileNotFoundError:
        current = None
    if current is None:
        failures.append(f"{PAGE} is missing")
    elif current != expected:
        diff = list(
            difflib.unified_diff(
                current.splitlines(),
                expected.splitlines(),
                f"{PAGE} (as it is)",
                f"{PAGE} (from the marks)",
                lineterm="",
            )
        )
        shown = "\n".join(diff[:40]) + ("\n..." if len(diff) > 40 else "")
        failures.append(f"{PAGE} differs from the // SEAM: marks in {SCANNED}:\n{shown}")
    for failure in failures:
        print("seams-doc: " + failure, file=sys.stderr)
    if failures:
        print(f"seams-doc: run python3 scripts/seams-doc.py to write {PAGE} again", file=sys.stderr)
        return 1
    print(f"seams-doc: {PAGE} matches the {len(marks)} marks")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help=f"check {PAGE} instead of writing it")
    args = parser.parse_args()
    root = repo_root()
    page = os.path.join(root, PAGE)
    marks = scan(root)
    expected = render(marks)
    if args.check:
        return check(root, page, marks, expected)
    with open(page, "w", encoding="utf-8") as f:
        f.write(expected)
    print(f"seams-doc: wrote {PAGE} ({len(marks)} seams)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

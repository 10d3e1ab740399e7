"""The README and docs/: the README opens with its title and the two set-up
commands and keeps to the user's topics in their order; every relative link in
the README and in docs/ leads to a file (and a heading) that exists; the map in
docs/DEVELOPING.md names every folder of src/; make clean removes every build
folder the Makefile names; CTest's output is not tracked."""

import os
import re
import shutil
import subprocess

from brim_driver import Checks, arguments

arguments()
check = Checks()
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read(rel):
    with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
        return f.read()


def headings(text):
    """The headings outside code blocks, as (level, title)."""
    out, fenced = [], False
    for line in text.split("\n"):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            hashes, title = line.split(" ", 1)
            out.append((len(hashes), title.strip()))
    return out


def slug(title):
    """The anchor a Markdown renderer gives a heading, as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")


readme = read("README.md")

# The opening: title, what the program is, then exactly the two commands.
lines = readme.split("\n")
check.equal("README's first line", lines[0], "# Brimvaldine")
sections = [t for level, t in headings(readme) if level == 2]
check.equal("README's first section", sections[:1], ["Setting up"])
blocks = re.findall(r"^```\n(.*?)^```\n", readme, re.S | re.M)
check.equal("README's first code block", blocks[:1], ["make run\nmake test\n"])
check.true("README: the first code block stands in Setting up",
           readme.find("## Setting up") < readme.find("```\nmake run") < readme.find("\n## ", readme.find("## Setting up") + 1))

# The user's topics in order; the developers' topics live in docs/.
users = ["Setting up", "Playing at the console", "Under xboard or WinBoard", "In UCI GUIs", "Strength levels",
         "Several threads", "Command-line options", "Installing", "The opening book"]
check.equal("README's user sections, in order", [s for s in sections if s in users], users)
for level, title in headings(readme):
    check.true("README heading belongs in docs/:", not re.search(r"bench|figure|hardening|fuzz|match|\bCI\b|format",
                                                                     title, re.I), title)
check.true("README links the developers' notes", "(docs/DEVELOPING.md)" in readme)

# Every relative link resolves, and an anchor names a heading of its file.
docs = ["README.md"] + sorted("docs/" + n for n in os.listdir(os.path.join(ROOT, "docs")) if n.endswith(".md"))
links = 0
for doc in docs:
    text = read(doc)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        links += 1
        path, _, anchor = target.partition("#")
        rel = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
        where = f"{doc}: link {target}"
        if not os.path.isfile(os.path.join(ROOT, rel)):
            check.true(where, False, "leads to no file")
        elif anchor:
            check.true(where, anchor in [slug(t) for _, t in headings(read(rel))], "names no heading of " + rel)
check.true("links found in the README and docs/", links > 0)

# The source map names every folder of src/.
developing = read("docs/DEVELOPING.md")
for name in sorted(os.listdir(os.path.join(ROOT, "src"))):
    if os.path.isdir(os.path.join(ROOT, "src", name)):
        check.true("docs/DEVELOPING.md's map names", f"`src/{name}`" in developing, "src/" + name)

# make clean removes every build folder a variable of the Makefile names.
makefile = read("Makefile")
folders = re.findall(r"^(\w+)\s*\?=\s*build\S*", makefile, re.M)
clean = re.search(r"^clean:\n((?:\t.*\n)+)", makefile, re.M)
check.true("Makefile has build folders and a clean target", folders and clean)
if clean:
    for var in folders:
        check.true("make clean removes", f"$({var})" in clean.group(1), var)

# CTest's output is ignored and not tracked (when this is a git checkout).
git = shutil.which("git")
if git and subprocess.run([git, "-C", ROOT, "rev-parse"], capture_output=True).returncode == 0:
    tracked = subprocess.run([git, "-C", ROOT, "ls-files", "--", "Testing"], capture_output=True, text=True).stdout
    check.equal("tracked files under Testing/", tracked, "")
    ignored = subprocess.run([git, "-C", ROOT, "check-ignore", "-q", "Testing/Temporary/LastTest.log"])
    check.equal("Testing/ ignored (git check-ignore status)", ignored.returncode, 0)

check.finish()

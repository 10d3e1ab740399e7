"""The board and the evaluation know no front end and no search: none of their
files includes a header of src/interface, src/book, src/suites or src/search.
Reads the sources beside this test (or those under --src)."""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
CORE = ("board", "eval")
FORBIDDEN = ("interface/", "book/", "suites/", "search/")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--src", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src"))
    a, _ = p.parse_known_args()
    if not os.path.isdir(os.path.join(a.src, "board")):
        print("no sources at", a.src)
        sys.exit(77)
    wrong = []
    for folder in CORE:
        for name in sorted(os.listdir(os.path.join(a.src, folder))):
            with open(os.path.join(a.src, folder, name), encoding="utf-8") as f:
                for header in INCLUDE.findall(f.read()):
                    if header.startswith(FORBIDDEN):
                        wrong.append("%s/%s includes %s" % (folder, name, header))
    print("\n".join(wrong) if wrong else "board and eval include no front end and no search")
    sys.exit(1 if wrong else 0)


main()

"""The core knows no front end: no file of src/board, src/eval or src/search
includes a header of src/interface, src/book or src/suites, and the board and
the evaluation include nothing of the search either. Reads the sources beside
this test (or those under --src)."""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
FRONT_ENDS = ("interface/", "book/", "suites/")
FORBIDDEN = {
    "board": FRONT_ENDS + ("search/",),
    "eval": FRONT_ENDS + ("search/",),
    "search": FRONT_ENDS,
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--src", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src"))
    a, _ = p.parse_known_args()
    if not os.path.isdir(os.path.join(a.src, "board")):
        print("no sources at", a.src)
        sys.exit(77)
    wrong = []
    for folder, forbidden in FORBIDDEN.items():
        for name in sorted(os.listdir(os.path.join(a.src, folder))):
            with open(os.path.join(a.src, folder, name), encoding="utf-8") as f:
                for header in INCLUDE.findall(f.read()):
                    if header.startswith(forbidden):
                        wrong.append("%s/%s includes %s" % (folder, name, header))
    print("\n".join(wrong) if wrong else "the core includes no front end")
    sys.exit(1 if wrong else 0)


main()

"""Installation: `cmake --install` and `make install` into a staging directory put
the program, its opening book, the manual page and the xboard plugin file where
Debian keeps its chess engines, the plugin starts the program with that book,
and the installed copies work."""

import os
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

from brim_driver import SKIP, WAIT, Checks, Run, arguments

args = arguments()
check = Checks()

BUILD = os.path.dirname(args.binary)
NAME = "brimvaldine"
PROGRAM = "games/" + NAME
MANUAL = "share/man/man6/" + NAME + ".6"
PLUGIN = "share/games/plugins/xboard/" + NAME + ".eng"
BOOK = "share/games/" + NAME + "/book.bin"


def plugin_text(prefix):
    """The plugin file for an installation under prefix: xboard prefixes its
    second line with "-fcp", so the quoted command keeps its book option."""
    return 'plugin spec 0.0\n"%s --book %s/%s"\nchess\n' % (NAME, prefix, BOOK)


HEADINGS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CONSOLE COMMANDS", "XBOARD", "TEST MODES", "FILES",
            "EXIT STATUS", "SEE ALSO"]


def cache_value(key):
    """A value from the build's CMakeCache.txt, or None."""
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            for line in f:
                m = re.match(r"^%s:[A-Z]+=(.*)$" % re.escape(key), line.rstrip("\n"))
                if m:
                    return m.group(1)
    except OSError:
        pass
    return None


# The cmake that configured the build installs it; a build without one cannot be installed.
CMAKE = cache_value("CMAKE_COMMAND") or shutil.which("cmake")
if not CMAKE or not os.access(CMAKE, os.X_OK):
    print("skipped: no cmake to install with")
    sys.exit(SKIP)
SOURCE = cache_value("brimvaldine_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.abspath(args.fixtures)))

# No stray settings from the caller: the defaults are part of what is tested.
BASE_ENV = {k: v for k, v in os.environ.items() if k not in ("DESTDIR", "PREFIX", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}


def run_tool(argv, env=None, cwd=None):
    proc = subprocess.run(argv, env=env or BASE_ENV, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=WAIT)
    return proc.returncode, proc.stdout.decode(errors="replace"), proc.stderr.decode(errors="replace")


def tree(root):
    """Files and directories below root, as relative paths."""
    files, dirs = set(), set()
    for here, subdirs, names in os.walk(root):
        rel = os.path.relpath(here, root)
        for d in subdirs:
            dirs.add(os.path.normpath(os.path.join(rel, d)))
        for n in names:
            files.add(os.path.normpath(os.path.join(rel, n)))
    return files, dirs


def check_layout(what, stage, prefix):
    """Exactly the four files under stage/prefix, and no directory that holds none of them."""
    base = prefix.strip("/")
    expected = {os.path.join(base, p) for p in (PROGRAM, BOOK, MANUAL, PLUGIN)}
    files, dirs = tree(stage)
    check.equal(what + ": installed files", sorted(files), sorted(expected))
    needed = set()
    for p in expected:
        d = os.path.dirname(p)
        while d:
            needed.add(d)
            d = os.path.dirname(d)
    check.equal(what + ": directories", sorted(dirs), sorted(needed))


def has_symbols(path):
    """True when the ELF file still has its symbol table (.symtab), i.e. is not stripped."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return False
    order = "<" if data[5] == 1 else ">"
    shoff, = struct.unpack_from(order + "Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)

    def section(i):
        name, kind, _, _, offset, size = struct.unpack_from(order + "IIQQQQ", data, shoff + i * shentsize)
        return name, kind, offset, size

    _, _, str_off, _ = section(shstrndx)
    for i in range(shnum):
        name, _, _, _ = section(i)
        end = data.index(b"\0", str_off + name)
        if data[str_off + name:end] == b".symtab":
            return True
    return False


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


with tempfile.TemporaryDirectory() as tmp:
    # --- cmake --install with the Debian prefix for locally built programs
    stage = os.path.join(tmp, "stage")
    env = dict(BASE_ENV, DESTDIR=stage)
    status, out, err = run_tool([CMAKE, "--install", BUILD, "--prefix", "/usr/local"], env=env)
    check.equal("cmake --install status", status, 0)
    check.true("cmake --install stderr empty", err == "", err)
    check_layout("cmake --install --prefix /usr/local", stage, "/usr/local")

    root = os.path.join(stage, "usr/local")
    program = os.path.join(root, PROGRAM)
    manual = os.path.join(root, MANUAL)
    plugin = os.path.join(root, PLUGIN)
    book = os.path.join(root, BOOK)

    # The book: the one the build made.
    if os.path.isfile(book):
        with open(book, "rb") as f, open(os.path.join(BUILD, "book.bin"), "rb") as g:
            check.true("installed book is the build's", f.read() == g.read())
        check.equal("book mode", oct(mode_of(book)), oct(0o644))

    # The program: an executable file, installed as built (symbols kept).
    if os.path.isfile(program):
        check.true("program is a regular file", stat.S_ISREG(os.lstat(program).st_mode))
        check.equal("program mode", oct(mode_of(program)), oct(0o755))
        check.equal("program keeps its symbols as built", has_symbols(program), has_symbols(args.binary))
        check.true("built program has symbols (not stripped)", has_symbols(args.binary))

        run = Run(program, "quit\n")
        check.equal("installed program: quit status", run.status, 0)
        check.equal("installed program: stderr", run.stderr, "")
        run.dialogue()
        check.true("installed program writes velko.log into its working directory", run.log is not None)

        run = Run(program, "", ["--help"])
        check.equal("installed program: --help status", run.status, 0)
        check.true("installed program: usage names it", ("Usage: %s [options]\n" % program) in run.stdout,
                   run.stdout[:300])
        help_text = run.stdout

        # The plugin's command is found on a PATH that holds the games directory,
        # and its book option opens the installed book (here under the stage).
        found = shutil.which(NAME, path=os.path.dirname(program))
        check.equal("plugin command resolves to the installed program", found, program)
        run = Run(program, "book\nquit\n", ["--book", book])
        check.equal("installed program with its book: stderr", run.full_stderr, "")
        size = os.path.getsize(book) if os.path.isfile(book) else 0
        check.true("installed program with its book: status",
                   ("\tUsing: %s, size %d (about %d positions)\n" % (book, size, (size - 131072) // 16))
                   in run.stdout, run.stdout[-500:])
    else:
        help_text = ""

    # The plugin file: exactly three lines, the second a command xboard runs.
    if os.path.isfile(plugin):
        with open(plugin, "rb") as f:
            text = f.read()
        check.equal("plugin text", text, plugin_text("/usr/local").encode())
        check.equal("plugin mode", oct(mode_of(plugin)), oct(0o644))
        lines = text.decode().splitlines()
        command = shlex.split(shlex.split(lines[1])[0]) if len(lines) > 1 else []
        check.equal("plugin command words", command, [NAME, "--book", "/usr/local/" + BOOK])

    # The manual page: the file from doc/, rendered without a warning.
    if os.path.isfile(manual):
        with open(manual, "rb") as f, open(os.path.join(SOURCE, "doc", NAME + ".6"), "rb") as g:
            check.true("manual is the one in doc/", f.read() == g.read())
        check.equal("manual mode", oct(mode_of(manual)), oct(0o644))

        status, out, err = run_tool(["groff", "-man", "-Tutf8", "-ww", "-z", manual])
        check.equal("groff status", status, 0)
        check.equal("groff warnings", err, "")

        man_env = dict(BASE_ENV, MANROFFSEQ="", MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
        man_env.pop("MAN_KEEP_FORMATTING", None)
        status, text, err = run_tool(["man", "--warnings", "-l", manual], env=man_env, cwd=tmp)
        check.equal("man -l status", status, 0)
        check.equal("man -l warnings", err, "")
        # Overstrike and typographic dashes would hide the words looked for.
        text = re.sub(r".\x08", "", text).replace("\u2212", "-").replace("\u2010", "-")
        lines = text.splitlines()
        check.true("manual page header", bool(lines) and lines[0].startswith("BRIMVALDINE(6)"), lines[:1])
        for h in HEADINGS:
            check.true("manual heading " + h, h in lines, "")
        check.true("NAME line", "       brimvaldine - chess program for the console and for xboard" in lines)
        # Every option of the usage text has its entry under OPTIONS.
        section = lines[lines.index("OPTIONS"):lines.index("CONSOLE COMMANDS")] if all(
            h in lines for h in ("OPTIONS", "CONSOLE COMMANDS")) else []
        entries = "\n".join(l for l in section if re.match(r"^ {7}-", l))
        options = sorted(set(re.findall(r"(?<![\w-])(--[a-z]+|-[a-z])\b", help_text)))
        check.true("usage text lists options", len(options) > 10, options)
        for opt in options:
            check.true("manual has an entry for " + opt,
                       re.search(r"(?<![\w-])%s\b" % re.escape(opt), entries) is not None)
        if shutil.which("lexgrog"):
            status, out, err = run_tool(["lexgrog", manual])
            check.equal("lexgrog status", status, 0)
            check.true("lexgrog reads the NAME line", ": \"brimvaldine - chess program" in out, out + err)

    # --- another prefix moves all four files, and the plugin follows the book
    # to its new place
    stage2 = os.path.join(tmp, "stage2")
    status, out, err = run_tool([CMAKE, "--install", BUILD, "--prefix", "/opt/brim"],
                                env=dict(BASE_ENV, DESTDIR=stage2))
    check.equal("cmake --install --prefix /opt/brim status", status, 0)
    check_layout("cmake --install --prefix /opt/brim", stage2, "/opt/brim")
    if os.path.isfile(os.path.join(stage2, "opt/brim", PLUGIN)):
        with open(os.path.join(stage2, "opt/brim", PLUGIN)) as f:
            check.equal("plugin text under /opt/brim", f.read(), plugin_text("/opt/brim"))

    # --- make install: PREFIX defaults to /usr/local, DESTDIR is honoured. The
    # build itself ("release") is taken as done: this build is the one to install.
    make = shutil.which("make")
    if make and os.path.isfile(os.path.join(SOURCE, "Makefile")):
        base = [make, "-s", "-C", SOURCE, "-o", "release", "install", "BUILD=" + BUILD]
        stage3 = os.path.join(tmp, "stage 3")  # a blank in the path must not split it
        status, out, err = run_tool(base + ["DESTDIR=" + stage3])
        check.equal("make install status", status, 0)
        check.true("make install stderr empty", err == "", err)
        check_layout("make install (default PREFIX)", stage3, "/usr/local")
        stage4 = os.path.join(tmp, "stage4")
        status, out, err = run_tool(base + ["DESTDIR=" + stage4, "PREFIX=/usr"])
        check.equal("make install PREFIX=/usr status", status, 0)
        check_layout("make install PREFIX=/usr", stage4, "/usr")
        if os.path.isfile(os.path.join(stage4, "usr", PLUGIN)):
            with open(os.path.join(stage4, "usr", PLUGIN)) as f:
                check.equal("make install plugin text", f.read(), plugin_text("/usr"))
    else:
        print("note: no make or Makefile; make install not tried")

check.finish()

#!/usr/bin/env python3
"""The options as the tool's --help lists them, as the README's option
table, the manual page's OPTIONS entries and the bash completion give them:
each source must name the same options, and a failure says what each one
lacks. Also: the completion offers the formats and completes file names
where a file belongs, and the README's package table names exactly the
packages scripts/test installs.

Usage: documented_options_test.py SOURCE_DIR COMPLETION, the script the
build filled from the option table. OVPACK_BINARY names the tool;
OVPACK_RUNNER, when set, is a command prefix to run it with (wine)."""
import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1])
COMPLETION = os.path.abspath(sys.argv[2])
BINARY = os.environ["OVPACK_BINARY"]
RUNNER = os.environ.get("OVPACK_RUNNER", "").split()
failures = []

# An option's name where a word starts: "-v" of "-v[0|1]", "-i@" of
# "-i@TEXT", "--max-fill" of "--max-fill=N". A dash inside a word
# ("non-empty") or before a digit ("-1") starts none.
OPTION = re.compile(r"(?<![\w@-])(--[a-z][a-z0-9-]*[a-z0-9]|-[a-z]@?)")


def read(*path):
    with open(os.path.join(SOURCE, *path), encoding="utf-8") as f:
        return f.read()


def help_options():
    r = subprocess.run(RUNNER + [BINARY, "--help"], capture_output=True, timeout=60)
    if r.returncode != 0:
        failures.append(f"--help exited {r.returncode}")
    return set(OPTION.findall(r.stdout.decode("latin-1")))


def table_rows(text, header):
    """The cells of each row of the Markdown table that starts with header;
    a "\\|" inside a cell is no column break."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith(header)), None)
    if start is None:
        failures.append(f"the README has no table starting {header!r}")
        return []
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        rows.append([cell.strip() for cell in re.split(r"(?<!\\)\|", line)[1:-1]])
    return rows


def readme_options(readme):
    names = set()
    for row in table_rows(readme, "| option |"):
        for code in re.findall(r"`([^`]*)`", row[0]):
            names.update(OPTION.findall(code)[:1])
    return names


def man_page_options(page):
    """The names on the tag lines of the items of OPTIONS: the line after
    each .TP and .TQ, with the fonts, escapes and macro taken off."""
    section = re.search(r"^\.SH OPTIONS\n(.*?)^\.SH ", page, re.M | re.S)
    if not section:
        failures.append("the manual page has no OPTIONS section")
        return set()
    names = set()
    lines = section.group(1).splitlines()
    for previous, line in zip(lines, lines[1:]):
        if previous in (".TP", ".TQ"):
            tag = re.sub(r"\\f[BIRP]|\\c|\\&|\\%|\"", "", line.split(" ", 1)[-1]).replace("\\-", "-")
            names.update(OPTION.findall(tag))
    return names


def complete(word, cwd=None):
    """What the completion script offers for word, the last on the line."""
    script = ('compopt() { :; }; source "$1"; COMP_LINE="ovpack $2"; COMP_POINT=${#COMP_LINE}; '
              '_ovpack; printf "%s\\n" "${COMPREPLY[@]}"')
    r = subprocess.run(["bash", "-c", script, "bash", COMPLETION, word],
                       capture_output=True, text=True, cwd=cwd, timeout=60)
    if r.returncode != 0 or r.stderr:
        failures.append(f"completing {word!r}: exit {r.returncode}, {r.stderr.strip()}")
    return [reply for reply in r.stdout.splitlines() if reply]


def completion_options():
    return {name for reply in complete("-") for name in OPTION.findall(reply)[:1]}


def check_option_lists():
    readme = read("README.md")
    sources = {
        "ovpack --help": help_options(),
        "the README's option table": readme_options(readme),
        "the manual page's OPTIONS": man_page_options(read("man", "ovpack.1.in")),
        "the bash completion (for '-')": completion_options(),
    }
    every = set().union(*sources.values())
    for source, names in sources.items():
        if not names:
            failures.append(f"{source}: no options found")
        elif every - names:
            failures.append(f"{source} lacks: {', '.join(sorted(every - names))}")
    long_names = {name for name in every if name.startswith("--")}
    offered = {name for reply in complete("--") for name in OPTION.findall(reply)[:1]}
    if long_names - offered:
        failures.append(f"the bash completion (for '--') lacks: {', '.join(sorted(long_names - offered))}")
    return readme


def check_completed_values(readme):
    formats = next((row for row in table_rows(readme, "| option |") if row[0].startswith("`--format=")), None)
    documented = set(re.findall(r"`([a-z0-9-]+)`", formats[1])) if formats else set()
    offered = set(complete("--format="))
    if not documented or offered != documented:
        failures.append(f"--format= completes to {sorted(offered)}, the README's table has {sorted(documented)}")
    with tempfile.TemporaryDirectory() as scratch:
        for name in ("line3.txt", "out.ovp", "app.bin"):
            open(os.path.join(scratch, name), "w").close()
        os.mkdir(os.path.join(scratch, "pkg"))
        cases = [
            ("-fli", ["-fline3.txt"]),
            ("-oou", ["-oout.ovp"]),
            ("--output=ou", ["out.ovp"]),  # bash replaces only what follows the "="
            ("--add=ap", ["app.bin"]),
            ("-fpk", ["-fpkg/"]),
            ("--format=s", ["srec"]),
            ("ap", ["app.bin"]),
        ]
        for word, want in cases:
            got = complete(word, cwd=scratch)
            if got != want:
                failures.append(f"completing {word!r} gives {got}, not {want}")


def check_test_packages(readme):
    array = re.search(r"^packages=\(([^)]*)\)", read("scripts", "test"), re.M)
    installed = set(array.group(1).split()) if array else set()
    documented = {name for row in table_rows(readme, "| Debian packages |")
                  for name in re.findall(r"`([^`]+)`", row[0])}
    if not installed:
        failures.append("scripts/test has no packages=(...) array")
    for what, names in (("the README's package table lacks", installed - documented),
                        ("the README's package table names what scripts/test does not install",
                         documented - installed)):
        if names:
            failures.append(f"{what}: {', '.join(sorted(names))}")


readme_text = check_option_lists()
check_completed_values(readme_text)
check_test_packages(readme_text)
for failure in failures:
    print("FAIL:", failure)
print(f"documented options: {'ok' if not failures else f'{len(failures)} failures'}")
sys.exit(1 if failures else 0)

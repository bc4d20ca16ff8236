#!/usr/bin/env python3
"""A firmware Makefile's pattern rule with --output=$@ under make -j16: 16
data files made at once in one directory, each checked with --verify --json
against its own image and settings, and each named on its checksum line. OVPACK_BINARY names the tool."""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

BINARY = os.environ["OVPACK_BINARY"]
COUNT = 16
MAKEFILE = """\
PKGS := $(patsubst img/%.bin,pkg/%.pkg,$(sort $(wildcard img/*.bin)))
all: $(PKGS)
pkg/%.pkg: img/%.bin | pkg
\t"$(OVPACK)" $< -t$* -a0x$*00 --output=$@
pkg:
\tmkdir -p $@
"""


def program_checksum(image):
    if len(image) % 2:
        image += b"\xff"
    return sum(struct.unpack(f"<{len(image) // 2}H", image)) & 0xFFFF


def main():
    rng = random.Random(16)
    failures = []
    with tempfile.TemporaryDirectory(prefix="ovpack-make-") as directory:
        os.mkdir(os.path.join(directory, "img"))
        images = {}
        for n in range(1, COUNT + 1):
            images[n] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 70000)))
            with open(os.path.join(directory, "img", f"{n}.bin"), "wb") as f:
                f.write(images[n])
        with open(os.path.join(directory, "Makefile"), "w") as f:
            f.write(MAKEFILE)
        r = subprocess.run([os.environ.get("MAKE", "make"), f"-j{COUNT}", f"OVPACK={BINARY}"], cwd=directory, capture_output=True,
                           text=True, timeout=300)
        if r.returncode != 0:
            failures.append(f"make -j{COUNT} exited {r.returncode}: {r.stderr}")
        left = sorted(os.listdir(os.path.join(directory, "pkg")))
        want = sorted(f"{n}.pkg" for n in images)
        if left != want or sorted(os.listdir(directory)) != ["Makefile", "img", "pkg"]:
            failures.append(f"files after make: {sorted(os.listdir(directory))}, pkg/: {left}")
        # Each rule's checksum line names its file, so that the lines of
        # the 16 runs, in whatever order they come, are told apart.
        lines = set(r.stdout.splitlines())
        for n, image in images.items():
            line = f"pkg/{n}.pkg: program checksum 0x{program_checksum(image):04x}"
            if line not in lines:
                failures.append(f"make's output lacks {line!r}")
        for n, image in images.items():
            name = f"pkg/{n}.pkg"
            r = subprocess.run([BINARY, "--verify", "--json", name], cwd=directory, capture_output=True, text=True)
            try:
                report = json.loads(r.stdout)
            except json.JSONDecodeError:
                failures.append(f"{name}: exit {r.returncode}, not JSON: {r.stdout!r} {r.stderr!r}")
                continue
            got = {k: report[k] for k in ("file", "ok", "target_name", "program_address", "program_size",
                                          "program_checksum", "failures")}
            expected = {"file": name, "ok": True, "target_name": str(n), "program_address": int(f"{n}00", 16),
                        "program_size": len(image), "program_checksum": program_checksum(image), "failures": []}
            if (r.returncode, got) != (0, expected):
                failures.append(f"{name}: exit {r.returncode}, got {got}, want {expected}")
            with open(os.path.join(directory, name), "rb") as f:
                if f.read()[84:] != image:
                    failures.append(f"{name}: the bytes after the header are not img/{n}.bin")
    for failure in failures:
        print("FAIL:", failure)
    print(f"parallel make: {COUNT} data files, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The --json reports, parsed back with python's json module, against the
text reports of the same runs (the --check dump field by field, the --verify
lines, the checksum line) and against the header bytes decoded here with
struct. OVPACK_BINARY names the tool; OVPACK_RUNNER, when set, is a command
prefix to run it with (wine)."""
import hashlib
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import zlib

BINARY = os.environ["OVPACK_BINARY"]
RUNNER = os.environ.get("OVPACK_RUNNER", "").split()
FIELDS = ("signature size checksum version target_name tvsrc_select verify_select buzzer_select id_select "
          "security_select program_address program_size program_checksum reserved id_address id pass").split()
LAYOUT = "<4sHHB10sBBBBBIIH2sI32s12s"
assert struct.calcsize(LAYOUT) == 84
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def run(directory, *args, timeout=60, stdin=None):
    r = subprocess.run(RUNNER + [BINARY, *args], cwd=directory, capture_output=True, timeout=timeout, input=stdin)
    # Wine now and then ends a program with status 1 and no output, which
    # the tool never does: such a run is repeated once, as the end-to-end
    # tests do.
    if RUNNER and r.returncode == 1 and not r.stdout and not r.stderr:
        print("note: the runner ended a run with status 1 and no output; running it again")
        r = subprocess.run(RUNNER + [BINARY, *args], cwd=directory, capture_output=True, timeout=timeout,
                           input=stdin)
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def word_sum(data):
    return sum(struct.unpack(f"<{len(data) // 2}H", data)) & 0xFFFF


def header_bytes(fields, seal=True):
    values = dict(signature=b"OV52", size=84, checksum=0, version=1, target_name=b"", tvsrc_select=0,
                  verify_select=0, buzzer_select=0, id_select=0, security_select=0, program_address=0,
                  program_size=0, program_checksum=0, reserved=b"", id_address=0, id=b"", pass_=b"")
    values.update(fields)
    data = bytearray(struct.pack(LAYOUT, *(values[f if f != "pass" else "pass_"] for f in FIELDS)))
    if seal:
        data[6:8] = struct.pack("<H", ~word_sum(bytes(data)) & 0xFFFF)
    return bytes(data)


def text(raw):
    """A text field up to its first zero byte, each byte one code point."""
    return raw.split(b"\0", 1)[0].decode("latin-1")


def expected_fields(name, data):
    """The JSON fields of a header, decoded here from its bytes."""
    v = dict(zip(FIELDS, struct.unpack(LAYOUT, data[:84])))
    serial = v["id"].split(b"\0", 1)[0]
    is_text = serial and all(0x20 <= b <= 0x7E for b in serial) and not v["id"][len(serial):].strip(b"\0")
    out = {"file": name, "signature": v["signature"].decode("latin-1")}
    for f in FIELDS[1:]:
        out[f] = v[f]
    out["target_name"] = text(v["target_name"])
    out["reserved"] = list(v["reserved"])
    out["id"] = {"hex": v["id"].hex(), "text": serial.decode() if is_text else None}
    del out["pass"]
    out["password_set"] = any(v["pass"])
    return out


def version():
    """The version the banner shows: what every report's tool_version names."""
    _, banner, _ = run(".", "--version")
    return re.match(r"ovpack version (\S+)", banner)[1]


def digests(data):
    """The digests of a data file's bytes, by hashlib and zlib."""
    return {"sha256": hashlib.sha256(data).hexdigest(), "image_sha256": hashlib.sha256(data[84:]).hexdigest(),
            "image_crc32": zlib.crc32(data[84:]), "tool_version": VERSION}


def warning_texts(err):
    """The warning lines of standard error without their "ovpack: warning: "."""
    return [line[len("ovpack: warning: "):] for line in err.splitlines() if line.startswith("ovpack: warning: ")]


def c_literal(body):
    """The bytes of a C literal body as the dump writes it."""
    return re.sub(r"\\([0-7]{3}|.)", lambda m: chr(int(m[1], 8)) if len(m[1]) == 3 else m[1], body)


def parse_dump(dump):
    """The --check dump back into the JSON's field names and values."""
    lines = dump.split("user = {\n", 1)[1].splitlines()
    fields = {}
    signature = re.fullmatch(r"\t\{(.*)\},\t// signature", lines[0])[1]
    fields["signature"] = "".join(c_literal(c) for c in re.findall(r"'((?:\\[0-7]{3}|\\.|[^\\'])*)'", signature))
    names = ["size", "checksum", "version", "target_name", "tvsrc_select", "verify_select", "buzzer_select",
             "id_select", "security_select", "program_address", "program_size", "program_checksum", "reserved"]
    for name, line in zip(names, lines[1:14]):
        value = line.split("\t")[1].rstrip(",")
        if value.startswith('"'):
            fields[name] = c_literal(value[1:-1])
        elif name != "reserved":  # the dump always shows zeros here
            fields[name] = int(value, 0)
    fields["id_address"] = int(lines[14].split("\t")[1].rstrip(","), 0)
    fields["id_hex"] = "".join(line.strip("\t,").split("\t")[0].rstrip(",") for line in lines[15:23])
    fields["pass"] = c_literal(lines[23].split("\t")[1].rstrip(",")[1:-1])
    return fields


def compare_with_dump(what, report, dump):
    fields = parse_dump(dump)
    for name, value in fields.items():
        if name == "id_hex":
            check(f"{what}: id.hex", report["id"]["hex"], value)
        elif name == "pass":
            check(f"{what}: password_set", report["password_set"], value != "")
        else:
            check(f"{what}: {name}", report[name], value)


def text_value(field, text):
    """A value of a --verify line as the JSON gives it: text for the
    signature, {"more_than": n} for "more than n", else a number."""
    if field == "signature":
        return c_literal(text)
    more = re.fullmatch(r"more than (0x[0-9a-f]+)", text)
    return {"more_than": int(more[1], 0)} if more else int(text, 0)


def compare_failures(what, verified, text_report):
    """The JSON's failures against the --verify lines of the same file."""
    lines = text_report.splitlines()
    check(f"{what}: failed fields", [f["field"] for f in verified["failures"]],
          [line.split(": ")[1] for line in lines])
    for failure, line in zip(verified["failures"], lines):
        stored, expected = re.fullmatch(r".*: stored (.*), expected (.*)", line).groups()
        check(f"{what}: {failure['field']} values", (failure["stored"], failure["expected"]),
              (text_value(failure["field"], stored), text_value(failure["field"], expected)))


def longer_than_any_data_file(directory):
    """A sparse 5 GiB file is judged by its size and /dev/zero is read up to
    the bound: neither image is summed, and the JSON says so as the text
    does. The sparse file is skipped where the file system would write its
    zeros out."""
    name = "huge.bin"
    path = os.path.join(directory, name)
    files = []
    try:
        with open(path, "wb") as f:
            f.write(header_bytes(dict(program_size=0xFFFFFFFF)))
            f.truncate(5 << 30)
        sparse = os.stat(path).st_blocks * 512 < (1 << 20)
    except OSError:
        sparse = False
    if sparse:
        files.append((name, (5 << 30) - 84))
    else:
        print("json output: the file system here makes no sparse 5 GiB file; skipped")
    if not RUNNER and os.path.exists("/dev/zero"):
        files.append(("/dev/zero", None))  # its size is not known
    for name, size in files:
        what = f"longer than any data file, {name}"
        # /dev/zero is read for 4 GiB: 40 s on one idle core for the
        # sanitizers' unoptimised build.
        status, text_report, _ = run(directory, "--verify", name, timeout=600)
        status_json, out, err = run(directory, "--verify", "--json", name, timeout=600)
        check(f"{what}: status", (status, status_json, err), (1, 1, ""))
        check(f"{what}: the text", text_report.splitlines()[-1].split(": ", 1)[1],
              "program_size: stored 0x%08x, expected more than 0xffffffff" % (0xFFFFFFFF if size else 0))
        verified = one_json_line(what, out)
        check(f"{what}: image", (verified["ok"], verified["image_size"], verified["image_checksum"]),
              (False, size, None))
        compare_failures(what, verified, text_report)
    if os.path.exists(path):
        os.remove(path)
    return len(files)


def one_json_line(what, out):
    check(f"{what}: one line", out.count("\n"), 1)
    check(f"{what}: ASCII only", all(ord(c) < 128 for c in out), True)
    return json.loads(out)


def read_back(directory, data):
    """--extract and --verify --expect of the data file of the create run."""
    status, out, err = run(directory, "--extract", "pkg.bin", "--output=back.hex", "--json")
    check("extract: status and stderr", (status, err), (0, ""))
    extracted = one_json_line("extract", out)
    with open(os.path.join(directory, "back.hex"), "rb") as f:
        written = f.read()
    want = expected_fields("pkg.bin", data) | {"ok": True, "image_size": 3, "image_checksum": 0x61c4}
    want.update(digests(data))
    want.update(failures=[], output="back.hex", output_format="ihex", output_size=len(written), warnings=[])
    check("extract: fields", extracted, want)
    with open(os.path.join(directory, "other.bin"), "wb") as f:
        f.write(b"abd!")
    args = ["--verify", "pkg.bin", "--expect=other.bin", "-a0x8000", "-tLINE4", "-v1", "-pNotIt"]
    status, text_report, _ = run(directory, *args)
    status_json, out, err = run(directory, *args, "--json")
    check("expect: status", (status, status_json, err), (1, 1, ""))
    verified = one_json_line("expect", out)
    check("expect: failures", verified["failures"], [
        {"field": "target_name", "stored": '"LINE3"', "expected": '"LINE4"'},
        {"field": "verify_select", "stored": 0, "expected": 1},
        {"field": "pass", "differs": True},
        {"field": "image", "stored_size": 3, "expected_size": 4, "expected_file": "other.bin",
         "first_address": 0x8002, "differing_bytes": 2}])
    check("expect: the text", [line.split(": ")[1] for line in text_report.splitlines()],
          [f["field"] for f in verified["failures"]])
    check("expect: no password", ("TopSecret7" in out + text_report, "NotIt" in out + text_report), (False, False))


def ihex(base, data):
    """An Intel HEX text of data at base: a type 04 record on line 1, then 16
    data bytes a line."""
    def record(kind, address, payload):
        body = bytes([len(payload), address >> 8 & 0xFF, address & 0xFF, kind]) + payload
        return ":" + (body + bytes([-sum(body) & 0xFF])).hex().upper() + "\n"
    text = record(4, 0, struct.pack(">H", base >> 16))
    for at in range(0, len(data), 16):
        text += record(0, (base + at) & 0xFFFF, data[at:at + 16])
    return (text + record(1, 0, b"")).encode()


def without_map(report):
    return {k: v for k, v in report.items() if k != "map"}


def map_reports(directory):
    """--map with --json: the report gains "map" before "warnings" and nothing
    else changes; the pieces are those of the layout, the checksum the
    header's."""
    boot, app = bytes(range(64)), bytes(range(100, 148))
    for name, base, data in (("boot.hex", 0x08000000, boot), ("app.hex", 0x08000100, app)):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(ihex(base, data))
    args = ["boot.hex", "--add=app.hex", "--pad-to=0x08000200", "--json", "--output=map.bin"]
    status, out, err = run(directory, *args)
    check("map: create without --map", (status, err), (0, ""))
    plain = json.loads(out)
    with open(os.path.join(directory, "map.bin"), "rb") as f:
        before = f.read()
    status, out, err = run(directory, *args, "--map")
    check("map: create status and stderr", (status, err), (0, ""))
    report = one_json_line("map: create", out)
    with open(os.path.join(directory, "map.bin"), "rb") as f:
        data = f.read()
    check("map: the data file", data, before)
    check("map: the other keys", without_map(report), plain)
    check("map: its place", list(report)[-2:], ["map", "warnings"])

    def piece(start, end, kind, origin=None, place=None):
        return {"start": start, "end": end, "size": end - start, "kind": kind, "from": origin, "place": place}
    check("map: create pieces", report.get("map"), [
        piece(0x08000000, 0x08000040, "data", "boot.hex", "lines 2-5"),
        piece(0x08000040, 0x08000100, "fill"),
        piece(0x08000100, 0x08000130, "data", "app.hex", "lines 2-4"),
        piece(0x08000130, 0x08000200, "padding")])
    image = boot + b"\xff" * 0xC0 + app + b"\xff" * 0xD0
    check("map: the checksum", (report["program_checksum"], struct.unpack("<H", data[32:34])[0]),
          (word_sum(image), word_sum(image)))
    stored = [piece(0x08000000, 0x08000200, "data", "map.bin", "offsets 0x54-0x253")]
    for mode in (["-c", "map.bin"], ["--check", "map.bin"], ["--verify", "map.bin"],
                 ["--extract", "map.bin", "--output=map.hex"]):
        status, out, err = run(directory, *mode, "--json")
        plain = json.loads(out)
        status, out, err = run(directory, *mode, "--json", "--map")
        report = one_json_line("map: " + mode[0], out)
        check(f"map: {mode[0]} status", (status, err), (0, ""))
        check(f"map: {mode[0]} pieces", report.get("map"), stored)
        check(f"map: {mode[0]} other keys", without_map(report), plain)


def names_beyond_ascii(directory):
    """Names in any characters, typed or read from a UTF-16 option file, are
    the same characters in every report."""
    with open(os.path.join(directory, "固件.bin"), "wb") as f:
        f.write(b"abc")
    with open(os.path.join(directory, "設定.txt"), "wb") as f:
        f.write("\ufeff--output=\"€uro été.ovp\"\r\n".encode("utf-16-le"))
    status, out, err = run(directory, "固件.bin", "-f設定.txt", "--json")
    check("names beyond ASCII: status", (status, err), (0, ""))
    created = json.loads(out)
    check("names beyond ASCII: create", (created["file"], created["image"], created["inputs"][0]["file"]),
          ("€uro été.ovp", "固件.bin", "固件.bin"))
    check("names beyond ASCII: the file", os.path.exists(os.path.join(directory, "€uro été.ovp")), True)
    status, out, _ = run(directory, "--verify", "--json", "€uro été.ovp")
    check("names beyond ASCII: verify", (status, json.loads(out)["file"]), (0, "€uro été.ovp"))
    status, out, _ = run(directory, "--extract", "€uro été.ovp", "--output=ausgabe-äöü.hex", "--json")
    report = json.loads(out)
    check("names beyond ASCII: extract", (status, report["file"], report["output"]),
          (0, "€uro été.ovp", "ausgabe-äöü.hex"))


def main():
    rng = random.Random(12)
    headers = [
        ("defaults", {}),
        ("populated", dict(target_name=b"58213", verify_select=1, tvsrc_select=2, buzzer_select=1, id_select=1,
                           security_select=1, program_address=0x8000, id_address=0xE800, id=b"SN-0001",
                           pass_=b"qrs864207")),
        ("full-width texts", dict(target_name=b"ABCDEFGHIJ", id=b"x" * 32, pass_=b"p" * 12)),
        ("numeric serial", dict(id=struct.pack("<I", 0x09AF), id_select=1)),
        ("serial text then bytes", dict(id=b"AB\0C")),
        ("escapes", dict(signature=b"O'\\\0", target_name=b'a"\\\x01\n\x7f\xe9\xff', reserved=b"\x01\x02",
                         security_select=1)),
        ("damaged", dict(size=85, version=2, program_size=5, program_checksum=0x1234)),
    ]
    for i in range(20):
        raw = bytes(rng.randrange(256) for _ in range(84))
        headers.append((f"random {i}", dict(zip(FIELDS, struct.unpack(LAYOUT, raw)), pass_=raw[72:])))
    global VERSION
    VERSION = version()
    with tempfile.TemporaryDirectory(prefix="ovpack-json-") as directory:
        for number, (what, fields) in enumerate(headers):
            name = f"h{number}.bin"
            data = header_bytes(fields, seal=not what.startswith("random")) + b"img"
            with open(os.path.join(directory, name), "wb") as f:
                f.write(data)
            status, dump, _ = run(directory, "--check", name)
            check(f"{what}: dump status", status, 0)
            status, out, err = run(directory, "--check", "--json", name)
            # A header that is not a data file's is still dumped, after a warning.
            check(f"{what}: --check --json status and stderr", (status, [line for line in err.splitlines()
                                                                       if not line.startswith("ovpack: warning: ")]),
                  (0, []))
            report = one_json_line(what, out)
            # The report carries the warnings the run printed.
            want = expected_fields(name, data) | digests(data) | {"warnings": warning_texts(err)}
            check(f"{what}: keys", list(report), list(want))
            check(f"{what}: fields", report, want)
            check(f"{what}: the password is not in the output", "pass" in report, False)
            compare_with_dump(what, report, dump)
            status, out, _ = run(directory, "-c", "--json", name)
            check(f"{what}: -c --json", (status, json.loads(out)), (0, report))

            status, text_report, _ = run(directory, "--verify", name)
            status_json, out, err = run(directory, "--verify", "--json", name)
            check(f"{what}: --verify status", status_json, status)
            verified = one_json_line(what + " verify", out)
            check(f"{what}: ok", verified["ok"], status == 0)
            # --verify reads a header that is no data file's without a warning:
            # its failures say so.
            check(f"{what}: verify header", {k: verified[k] for k in report if k != "warnings"},
                  {k: report[k] for k in report if k != "warnings"})
            check(f"{what}: verify warnings", verified["warnings"], [])
            check(f"{what}: image", (verified["image_size"], verified["image_checksum"]),
                  (3, (0x6d69 + 0xFF67) & 0xFFFF))
            compare_failures(what, verified, "" if status == 0 else text_report)

        # A create run: the object describes the file it wrote.
        with open(os.path.join(directory, "app.bin"), "wb") as f:
            f.write(b"abc")
        with open(os.path.join(directory, "secret.txt"), "wb") as f:
            f.write(b"-pTopSecret7\n")
        args = ["app.bin", "-tLINE3", "-i@LINE3-0042", "-fsecret.txt", "-a0x8000"]
        status, plain, _ = run(directory, *args, "--output=plain.bin")
        status_json, out, err = run(directory, *args, "--json", "--output=pkg.bin")
        check("create: status and stderr", (status, status_json, err), (0, 0, ""))
        created = one_json_line("create", out)
        with open(os.path.join(directory, "pkg.bin"), "rb") as f:
            data = f.read()
        with open(os.path.join(directory, "plain.bin"), "rb") as f:
            check("create: --json changes no byte", f.read(), data)
        want = expected_fields("pkg.bin", data)
        want.update(image="app.bin", image_format="raw")
        want.update(digests(data))
        want["inputs"] = [{"file": "app.bin", "format": "raw", "size": 3, "sha256": hashlib.sha256(b"abc").hexdigest()}]
        want["warnings"] = []
        check("create: keys", list(created), list(want))
        check("create: fields", created, want)
        read_back(directory, data)
        # Inputs from a pipe are digested as they are read: an Intel HEX
        # text on standard input merged with a raw file.
        text = b":03000000616263D7\r\n:00000001FF\r\n"
        status, out, err = run(directory, "-", "--add=app.bin@0x10", "--json", "--output=piped.bin", stdin=text)
        check("create from a pipe: status", (status, err), (0, ""))
        check("create from a pipe: inputs", json.loads(out)["inputs"], [
            {"file": "-", "format": "ihex", "size": len(text), "sha256": hashlib.sha256(text).hexdigest()},
            {"file": "app.bin", "format": "raw", "size": 3, "sha256": hashlib.sha256(b"abc").hexdigest()}])
        check("create: checksum line", plain, "plain.bin: program checksum 0x%04x\n" % created["program_checksum"])
        check("create: the password is not in the output", "TopSecret7" in out, False)
        status, out, err = run(directory, "-v1", "--json", "--output=empty.bin")
        check("create without an image", (status, json.loads(out)["image"], err),
              (0, None, "ovpack: warning: no image given: the data file holds the header only\n"))
        check("create without an image: its warning", json.loads(out)["warnings"], warning_texts(err))
        status, out, err = run(directory, "app.bin", "-v2", "--json", "--output=w.bin")
        check("a warning of an option", (status, len(err.splitlines())), (0, 1))
        check("a warning of an option: in the report", json.loads(out)["warnings"], warning_texts(err))
        # An unknown option in an option file: standard output still holds
        # only JSON lines, one per data file, and the lines about the option
        # go to standard error with its warning.
        with open(os.path.join(directory, "unknown.txt"), "wb") as f:
            f.write(b"-v1\n-w\n")
        for mode in (["app.bin", "--output=u.bin"], ["-c", "u.bin"], ["--check", "u.bin"], ["--verify", "u.bin"]):
            what = "unknown option in an option file, " + mode[0]
            status, out, err = run(directory, "-funknown.txt", *mode, "--json")
            lines = out.splitlines()
            check(what + ": status", status, 0)
            check(what + ": stdout lines", len(lines), 1)
            for line in lines:
                json.loads(line)
            check(what + ": stderr", err.startswith("unknown option: \n-w\n"), True)
        names_beyond_ascii(directory)
        map_reports(directory)
        longer = longer_than_any_data_file(directory)

    for failure in failures:
        print("FAIL:", failure)
    print(f"json output: {len(headers)} headers, {longer} files longer than any data file, "
          f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

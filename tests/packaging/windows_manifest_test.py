#!/usr/bin/env python3
"""The application manifest of ovpack.exe, found where the Windows loader
looks for it (resource type RT_MANIFEST, 24, name 1, in the PE file's
resource directory) and read with python's XML parser: UTF-8 as the active
code page and long-path awareness. Usage: windows_manifest_test.py EXE"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"


def sections(image):
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    assert image[pe:pe + 4] == b"PE\0\0", "not a PE file"
    count, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    assert struct.unpack_from("<H", image, optional)[0] == 0x20B, "not a PE32+ file"
    # The data directories of PE32+ start 112 bytes in; the resource one is the third.
    resource_rva = struct.unpack_from("<I", image, optional + 112 + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for i in range(count):
        name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", image, table + 40 * i)
        found.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, found


def manifest(image):
    resource_rva, table = sections(image)
    assert resource_rva, "ovpack.exe has no resources"
    rva, _, raw = next(s for s in table if s[0] <= resource_rva < s[0] + s[1])
    base = raw + resource_rva - rva

    def entries(offset):
        named, numbered = struct.unpack_from("<12xHH", image, base + offset)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", image, base + offset + 16 + 8 * i)
            yield ident, target

    def child(offset, ident):
        for key, target in entries(offset):
            if key == ident:
                assert target & 0x80000000, "a leaf where a directory belongs"
                return target & 0x7FFFFFFF
        raise AssertionError(f"no resource entry {ident}")

    names = child(0, 24)  # RT_MANIFEST
    languages = child(names, 1)  # CREATEPROCESS_MANIFEST_RESOURCE_ID
    leaves = list(entries(languages))
    assert len(leaves) == 1 and not leaves[0][1] & 0x80000000, "manifest 1 is not one leaf"
    data_rva, size = struct.unpack_from("<II", image, base + leaves[0][1])
    return image[raw + data_rva - rva:raw + data_rva - rva + size]


def main():
    with open(sys.argv[1], "rb") as f:
        image = f.read()
    root = ElementTree.fromstring(manifest(image))
    code_page = [e.text for e in root.iter(SETTINGS_2019 + "activeCodePage")]
    long_paths = [e.text for e in root.iter(SETTINGS_2016 + "longPathAware")]
    failures = []
    if code_page != ["UTF-8"]:
        failures.append(f"activeCodePage is {code_page}, not ['UTF-8']")
    if long_paths != ["true"]:
        failures.append(f"longPathAware is {long_paths}, not ['true']")
    for failure in failures:
        print("FAIL:", failure)
    print(f"windows manifest: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

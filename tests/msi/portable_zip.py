#!/usr/bin/env python3
"""The portable zip holds the built Kelvor.exe alone, at its top, so that
unpacked into a data folder the program keeps its file there.
Usage: portable_zip.py ZIP KELVOR_EXE"""
import sys
import zipfile


def main():
    archive, exe = sys.argv[1:3]
    with zipfile.ZipFile(archive) as portable:
        names = portable.namelist()
        if names != ["Kelvor.exe"]:
            sys.exit(f"FAIL: the zip holds {names}")
        packed = portable.read("Kelvor.exe")
    with open(exe, "rb") as built:
        if packed != built.read():
            sys.exit("FAIL: the zipped Kelvor.exe is not the built one")
    print("portable zip: passed")


if __name__ == "__main__":
    main()

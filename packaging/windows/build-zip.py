#!/usr/bin/env python3
"""Packs the portable zip: the given files at its top, in the order of
their names, each with the time SOURCE_DATE_EPOCH gives (the commit's,
tools/release.sh; now when unset) and the same permissions, so that two
builds of one commit give the same bytes whoever builds them, wherever.
Usage: build-zip.py ZIP FILE..."""
import os
import sys
import time
import zipfile


def main():
    archive, *files = sys.argv[1:]
    stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())))[:6]
    with zipfile.ZipFile(archive, "w") as portable:
        for path in sorted(files, key=os.path.basename):
            entry = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
            entry.create_system = 3  # Unix, so that the permissions below count
            entry.external_attr = 0o100755 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as packed:
                portable.writestr(entry, packed.read())


if __name__ == "__main__":
    main()

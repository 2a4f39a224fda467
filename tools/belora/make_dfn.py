#!/usr/bin/env python3
"""Writes data/belora/portug.dfn: the diphones the installed br4 voice holds.

Every pair of the voice's phonemes is sent to MBROLA; the pairs it reports as
unknown are left out. The result is checked against the voice's published
list (../shared/data/br4/diphones.tsv) when that file is at hand.

usage: make_dfn.py [database] [output]
"""
import os
import re
import subprocess
import sys

PHONEMES = ("_ a an @ b d e ee en f g h i in j k l lh m m2 n nh o on oo p r r2 rr "
            "s s2 t u un v w x y z").split()

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def probe(database):
    pairs, unknown = set(), set()
    # One run per first phoneme: MBROLA does not survive one very long input.
    for a in PHONEMES:
        lines = []
        for b in PHONEMES:
            lines += ["_ 10", f"{a} 40", f"{b} 40", "_ 10"]
            pairs |= {("_", a), (a, b), (b, "_")}
        text = "\n".join(lines) + "\n#\n"
        run = subprocess.run(["mbrola", "-e", database, "-", "-.raw"], input=text.encode(),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        for m in re.finditer(r"Warning: (\S+)-(\S+) unknown", run.stderr.decode("latin-1")):
            unknown.add((m.group(1), m.group(2)))
    return sorted(pairs - unknown, key=lambda p: (PHONEMES.index(p[0]), PHONEMES.index(p[1])))


def main():
    database = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/mbrola/br4/br4"
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "data", "belora", "portug.dfn")
    found = probe(database)
    published = os.path.join(ROOT, "..", "shared", "data", "br4", "diphones.tsv")
    if os.path.exists(published):
        listed = {tuple(l.split("\t")[:2]) for l in open(published, encoding="utf-8") if l.strip()}
        if listed != set(found):
            print(f"warning: voice has {len(found)} diphones, published list {len(listed)}; "
                  f"only in voice: {sorted(set(found) - listed)[:10]} only listed: {sorted(listed - set(found))[:10]}")
    with open(output, "w", encoding="cp1252", newline="\r\n") as out:
        out.write("; Diphones of the MBROLA voice br4, one a line (made by tools/belora/make_dfn.py)\n")
        for a, b in found:
            out.write(f"{a}-{b}\n")
    print(f"{len(found)} diphones written to {output}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Scores the Belora letter-to-sound rules against a pronunciation lexicon.

For every word of ../shared/data/lexicon/pt_BR.tsv the rules (with and
without the exception dictionary) and espeak-ng's pt-br voice give phonemes;
both the lexicon's IPA and espeak-ng's phonemes are mapped to the br4
phoneme set (see MAPPING.md) and compared with the lexicon:

  word accuracy     the whole phoneme string equals the lexicon's
  phoneme error     edit distance / lexicon phonemes, over all words
  stress accuracy   the stressed vowel aligns with the lexicon's

usage: evaluate.py [--lexicon FILE] [--limit N] [--errors FILE] [--no-espeak]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "data", "belora")

VOWELS = {"a", "an", "@", "e", "ee", "en", "i", "in", "o", "oo", "on", "u", "un"}
NASAL = {"an": "a", "en": "e", "in": "i", "on": "o", "un": "u"}
NASAL_CONS = {"m", "n", "nh"}
CONSONANTS = {"b", "d", "f", "g", "h", "j", "k", "l", "lh", "m", "n", "nh", "p", "r", "r2", "rr", "s",
              "s2", "t", "v", "x", "z"}

# ---------------------------------------------------------------- lexicon IPA

IPA_MULTI = [  # longest first
    ("ãʊ̃", ["@", "w"]), ("ãỹ", ["@", "y"]), ("õỹ", ["on", "y"]), ("ẽỹ", ["en"]), ("ũỹ", ["u", "y"]),
    ("ĩỹ", ["in"]), ("dʒ", ["d"]), ("tʃ", ["t"]),
    ("ã", ["an"]), ("ẽ", ["en"]), ("ĩ", ["in"]), ("õ", ["on"]), ("ũ", ["un"]), ("ỹ", ["y"]),
]
IPA_ONE = {
    "a": "a", "ə": "a", "e": "e", "ɛ": "ee", "i": "i", "ɪ": "y", "o": "o", "ɔ": "oo", "u": "u", "ʊ": "w",
    "w": "w", "y": "y", "j": "y", "p": "p", "b": "b", "t": "t", "d": "d", "k": "k", "g": "g", "f": "f",
    "v": "v", "s": "s", "z": "z", "m": "m", "n": "n", "l": "l", "ʃ": "x", "ʒ": "j", "ɲ": "nh", "ʎ": "lh",
    "ɾ": "r", "x": "R", "ɣ": "R", "h": "R",
}


def ipa_syllable(text):
    out, i = [], 0
    while i < len(text):
        for key, value in IPA_MULTI:
            if text.startswith(key, i):
                out += value
                i += len(key)
                break
        else:
            ch = text[i]
            i += 1
            if ch == "\u0303":  # a tilde left over: nasalise the vowel before
                if out and out[-1] in NASAL.values():
                    out[-1] = {v: k for k, v in NASAL.items()}[out[-1]]
                continue
            if ch in IPA_ONE:
                out.append(IPA_ONE[ch])
    return out


IPA_MULTI = [(unicodedata.normalize("NFC", k), v) for k, v in IPA_MULTI]


def from_ipa(ipa):
    """Phonemes, index of the stressed vowel."""
    ipa = unicodedata.normalize("NFC", ipa)
    phonemes, stress = [], -1
    for syl in ipa.strip("/").split("."):
        stressed = syl.startswith("ˈ")
        seq = ipa_syllable(syl.lstrip("ˈ"))
        # Inside the syllable, consonants after the vowel are its coda.
        nucleus = next((k for k, p in enumerate(seq) if p in VOWELS), None)
        if nucleus is None:
            nucleus = next((k for k, p in enumerate(seq) if p in ("w", "y")), None)
        for k, p in enumerate(seq):
            coda = nucleus is not None and k > nucleus
            if p == "R":
                p = "r2" if coda else "rr"
            elif p == "r" and coda:
                p = "r2"
            elif p in ("s", "z", "x", "j") and coda:
                p = "s2"
            phonemes.append(p)
        if stressed and nucleus is not None:
            stress = len(phonemes) - len(seq) + nucleus
    return phonemes, stress


# ------------------------------------------------------------------ espeak-ng

ESPEAK = {
    "a": ["a"], "&": ["a"], "a#": ["a"], "&~": ["an"], "a~": ["an"], "e": ["e"], "E": ["ee"], "e~": ["en"],
    "i": ["i"], "i~": ["in"], "o": ["o"], "O": ["oo"], "o~": ["on"], "u": ["u"], "u~": ["un"], "U": ["w"],
    "I": ["y"], "y": ["y"], "j": ["y"], "w": ["w"], "W": ["w"], "U~": ["w"], "I~": ["y"],
    "&U~": ["@", "w"], "aU~": ["@", "w"], "&I~": ["@", "y"], "aI~": ["@", "y"], "eI~": ["en"],
    "o~I~": ["on", "y"], "oI~": ["on", "y"], "u~I~": ["u", "y"],
    "aI": ["a", "y"], "aU": ["a", "w"], "eI": ["e", "y"], "EI": ["ee", "y"], "eU": ["e", "w"],
    "EU": ["ee", "w"], "iU": ["i", "w"], "oI": ["o", "y"], "OI": ["oo", "y"], "oU": ["o", "w"],
    "uI": ["u", "y"], "&I": ["a", "y"], "&U": ["a", "w"],
    "p": ["p"], "b": ["b"], "t": ["t"], "d": ["d"], "k": ["k"], "g": ["g"], "f": ["f"], "v": ["v"],
    "s": ["s"], "z": ["z"], "m": ["m"], "n": ["n"], "l": ["l"], "l/": ["l"], "S": ["x"], "Z": ["j"],
    "tS": ["t"], "dZ": ["d"], "J": ["nh"], "L": ["lh"], "*": ["r"], "r": ["R"], "R": ["R"], "x": ["R"],
    "h": ["R"], "N": ["N"], "ks": ["k", "s"],
}


def from_espeak(text):
    phonemes, stress = [], -1
    for tok in text.split():
        primary = tok.startswith("'")
        tok = tok.lstrip("',").rstrip(";")
        if tok in ("", "@-", ";", "-", "_:", "_!", "_"):
            continue
        mapped = ESPEAK.get(tok)
        if mapped is None:
            mapped = ESPEAK.get(tok.replace(";", ""), [])
        if primary:
            stress = len(phonemes)
        phonemes += mapped
    # N after a vowel nasalises it (a nasal coda); eI N is the nasal e.
    out, out_stress = [], -1
    for k, p in enumerate(phonemes):
        if k == stress:
            out_stress = len(out)
        nxt = phonemes[k + 1] if k + 1 < len(phonemes) else None
        if p in ("m", "n") and out and out[-1] in NASAL and nxt in CONSONANTS:
            continue  # the nasal vowel's own closure before a consonant
        if p == "N":
            if len(out) >= 2 and out[-2] == "e" and out[-1] == "y":
                out[-2:] = ["en"]
            elif out and out[-1] in NASAL.values():
                out[-1] = {v: q for q, v in NASAL.items()}[out[-1]]
            continue
        out.append(p)
    if out_stress >= len(out):
        out_stress = -1
    # The rhotic and sibilant before a consonant or at the end are codas.
    for k, p in enumerate(out):
        nxt = out[k + 1] if k + 1 < len(out) else None
        coda = nxt is None or nxt in CONSONANTS
        if p == "R":
            out[k] = "r2" if coda else "rr"
        elif p == "r" and coda:
            out[k] = "r2"
        elif p in ("s", "z", "x", "j") and coda and (nxt is None or nxt in CONSONANTS):
            out[k] = "s2"
    return out, out_stress


# ---------------------------------------------------------------- our rules

def from_rules(text):
    phonemes, stress = [], -1
    for tok in text.split():
        tok = tok.replace("\u00a8", "")
        if tok.startswith(">"):
            stress = len(phonemes)  # the last mark: a compound's main stress
            tok = tok[1:]
        phonemes.append(tok)
    # A mark on an off-glide stresses its diphthong.
    if 0 < stress < len(phonemes) and phonemes[stress] in ("y", "w") and phonemes[stress - 1] in VOWELS:
        stress -= 1
    # The mark opens the rule output at the stressed letter: take its vowel.
    while 0 <= stress < len(phonemes) and phonemes[stress] not in VOWELS:
        stress += 1
    if stress >= len(phonemes):
        stress = -1
    return phonemes, stress


# ------------------------------------------------------------ normalisation

def normalise(phonemes, stress):
    """Distinctions the voice does not make, for every source alike."""
    out, out_stress = [], -1
    for k, p in enumerate(phonemes):
        if p in ("_", "__", ""):
            continue
        if p == "m2":
            p = "w"  # the off-glide of final -am
        nxt = phonemes[k + 1] if k + 1 < len(phonemes) else None
        if p in NASAL and nxt in NASAL_CONS:
            p = NASAL[p]  # nasality before a nasal consonant is not phonemic
        if k == stress:
            out_stress = len(out)
        out.append(p)
    return out, out_stress


def distance_and_alignment(hyp, ref):
    n, m = len(hyp), len(ref)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (hyp[i - 1] != ref[j - 1]))
    align, i, j = {}, n, m
    while i > 0 and j > 0:
        if d[i][j] == d[i - 1][j - 1] + (hyp[i - 1] != ref[j - 1]):
            align[i - 1] = j - 1
            i, j = i - 1, j - 1
        elif d[i][j] == d[i - 1][j] + 1:
            i -= 1
        else:
            j -= 1
    return d[n][m], align


class Score:
    def __init__(self):
        self.words = self.correct = self.errors = self.phonemes = self.stress_ok = 0

    def add(self, hyp, hyp_stress, ref, ref_stress):
        dist, align = distance_and_alignment(hyp, ref)
        self.words += 1
        self.correct += dist == 0
        self.errors += dist
        self.phonemes += len(ref)
        self.stress_ok += hyp_stress >= 0 and align.get(hyp_stress) == ref_stress
        return dist

    def row(self, name):
        return (f"| {name} | {100.0 * self.correct / self.words:.2f}% | "
                f"{100.0 * self.errors / self.phonemes:.2f}% | {100.0 * self.stress_ok / self.words:.2f}% |")


def run_rules(words, exceptions):
    tool = os.path.join(tempfile.gettempdir(), "belora_lts_dump")
    sources = [os.path.join(HERE, "lts_dump.cpp"), os.path.join(ROOT, "platform", "readfile.cpp")] + [
        os.path.join(ROOT, "tts", f) for f in ("belora_text.cpp", "belora_prosody.cpp", "belora_lts.cpp")]
    if not os.path.exists(tool) or any(os.path.getmtime(s) > os.path.getmtime(tool) for s in sources):
        subprocess.run(["g++", "-std=c++20", "-O2", "-I", ROOT, *sources, "-o", tool], check=True)
    args = [tool, os.path.join(DATA, "portug.nrl")]
    if exceptions:
        args.append(os.path.join(DATA, "portug.exc"))
    out = subprocess.run(args, input="\n".join(words) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.split("\n")[:len(words)]


def run_espeak(words, cache):
    if os.path.exists(cache):
        lines = open(cache, encoding="utf-8").read().split("\n")
        if len(lines) >= len(words):
            return lines[:len(words)]
    out = subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", "--sep= "], input="\n".join(words) + "\n",
                         capture_output=True, text=True, check=True)
    lines = out.stdout.split("\n")
    with open(cache, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return lines[:len(words)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lexicon", default=os.path.join(ROOT, "..", "shared", "data", "lexicon", "pt_BR.tsv"))
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--errors", help="write the rules' wrong words here")
    ap.add_argument("--no-espeak", action="store_true")
    ap.add_argument("--espeak-cache", default=os.path.join(tempfile.gettempdir(), "belora_espeak.txt"))
    args = ap.parse_args()

    entries = []
    for line in open(args.lexicon, encoding="utf-8"):
        word, _, ipa = line.rstrip("\n").partition("\t")
        if not word or not ipa:
            continue
        try:
            word.encode("cp1252")
        except UnicodeEncodeError:
            continue
        entries.append((word, ipa))
    if args.limit:
        entries = entries[:args.limit]
    words = [w for w, _ in entries]
    refs = [normalise(*from_ipa(ipa)) for _, ipa in entries]

    rows = []
    error_lines = []
    for name, exc in (("Belora rules alone", False), ("Belora rules + exceptions", True)):
        score = Score()
        for (word, ipa), out, ref in zip(entries, run_rules(words, exc), refs):
            hyp = normalise(*from_rules(out))
            if score.add(hyp[0], hyp[1], ref[0], ref[1]) and not exc and args.errors:
                error_lines.append(f"{word}\t{' '.join(ref[0])}\t{' '.join(hyp[0])}\t{ref[1]}\t{hyp[1]}")
            elif not exc and args.errors and hyp[1] != ref[1]:
                error_lines.append(f"{word}\t{' '.join(ref[0])}\t{' '.join(hyp[0])}\t{ref[1]}\t{hyp[1]}\tSTRESS")
        rows.append(score.row(name))
    if not args.no_espeak:
        score = Score()
        for out, ref in zip(run_espeak(words, args.espeak_cache), refs):
            hyp = normalise(*from_espeak(out))
            score.add(hyp[0], hyp[1], ref[0], ref[1])
        rows.append(score.row("espeak-ng -v pt-br"))
    if args.errors:
        with open(args.errors, "w", encoding="utf-8") as f:
            f.write("\n".join(error_lines) + "\n")
    print(f"{len(entries)} words of {os.path.basename(args.lexicon)}\n")
    print("| system | word accuracy | phoneme error rate | stress accuracy |")
    print("|---|---|---|---|")
    for r in rows:
        print(r)


if __name__ == "__main__":
    sys.exit(main())

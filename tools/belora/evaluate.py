#!/usr/bin/env python3
"""Scores the Belora letter-to-sound rules against a pronunciation lexicon.

For every word of ../shared/data/lexicon/pt_BR.tsv the rules (with and
without the exception dictionary) and espeak-ng's pt-br voice give phonemes;
both the lexicon's IPA and espeak-ng's phonemes are mapped to the br4
phoneme set (see MAPPING.md) and compared with the lexicon:

  word accuracy     the whole phoneme string equals the lexicon's
  phoneme error     edit distance / lexicon phonemes, over all words
  stress accuracy   the stressed vowel aligns with the lexicon's

With --heldout it also scores tools/belora/heldout.tsv, hand-transcribed words that
are not in the lexicon, and breaks its word accuracy down by group.

Word accuracy is also given with open and closed e and o merged.

usage: evaluate.py [--lexicon FILE] [--rules FILE] [--exceptions FILE] [--heldout [FILE]]
                   [--no-lexicon] [--limit N] [--errors FILE] [--no-espeak]
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "data", "belora")
ROOT_TAG = hashlib.sha1(ROOT.encode()).hexdigest()[:8]  # one tool per checkout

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

# Every token that `espeak-ng -v pt-br -q -x --sep=' '` prints for these words (checked on a few thousand
# words of the lexicon). R is the tap after a consonant (pr, tr, br...), * the tap between vowels and the
# r before a consonant, r the word-final r, x the strong r; n^ is nh and s# the final s.
ESPEAK = {
    "a": ["a"], "&": ["a"], "a#": ["a"], "&~": ["an"], "a~": ["an"], "e": ["e"], "E": ["ee"], "e~": ["en"],
    "i": ["i"], "i~": ["in"], "o": ["o"], "O": ["oo"], "o~": ["on"], "u": ["u"], "u~": ["un"], "U": ["w"],
    "I": ["y"], "y": ["y"], "j": ["y"], "w": ["w"], "W": ["w"], "U~": ["w"], "I~": ["y"],
    "&U~": ["@", "w"], "aU~": ["@", "w"], "&I~": ["@", "y"], "aI~": ["@", "y"], "eI~": ["en"],
    "o~I~": ["on", "y"], "oI~": ["on", "y"], "u~I~": ["u", "y"],
    "aI": ["a", "y"], "aU": ["a", "w"], "eI": ["e", "y"], "EI": ["ee", "y"], "eU": ["e", "w"],
    "EU": ["ee", "w"], "iU": ["i", "w"], "oI": ["o", "y"], "OI": ["oo", "y"], "oU": ["o", "w"],
    "OU": ["oo", "w"], "uI": ["u", "y"], "&I": ["a", "y"], "&U": ["a", "w"],
    "p": ["p"], "b": ["b"], "t": ["t"], "d": ["d"], "k": ["k"], "g": ["g"], "f": ["f"], "v": ["v"],
    "s": ["s"], "s#": ["s"], "z": ["z"], "m": ["m"], "n": ["n"], "l": ["l"], "l/": ["l"], "S": ["x"],
    "Z": ["j"], "tS": ["t"], "dZ": ["d"], "J": ["nh"], "n^": ["nh"], "L": ["lh"], "l^": ["lh"],
    "*": ["r"], "R": ["r"], "r": ["r"], "x": ["R"], "h": ["R"], "N": ["N"], "ks": ["k", "s"],
    "ts": ["t", "s"], "i:": ["i"],
}
ESPEAK_SILENT = {"", "@-", ";", "-", "_", "_:", "_!", "_^_", "_|", "||", "|"}


def lh_positions(word):
    """For each l of the spelling that espeak may follow with j: True for lh, False for li + vowel."""
    return [m.group(1) == "h" for m in re.finditer(r"l(h|i(?=[aeiouáéíóúâêôãõ]))", word.lower())]


def from_espeak(text, word="", unknown=None):
    phonemes, stress = [], -1
    for tok in text.split():
        primary = tok.startswith("'")
        tok = tok.lstrip("',")
        if tok in ESPEAK_SILENT:
            continue
        mapped = ESPEAK.get(tok)
        if mapped is None:
            if unknown is not None:
                unknown[tok] = unknown.get(tok, 0) + 1
            mapped = []
        if primary:
            stress = len(phonemes)
        phonemes += mapped
    # espeak writes lh as l + j, the same as li before a vowel: the spelling tells them apart.
    ls = lh_positions(word)
    lj = [k for k in range(len(phonemes) - 1) if phonemes[k] == "l" and phonemes[k + 1] == "y"]
    if lj and any(ls):
        merge = [k for k, lh in zip(lj, ls) if lh] if len(lj) == len(ls) else (lj if all(ls) else [])
        for k in reversed(merge):
            phonemes[k:k + 2] = ["lh"]
            if stress > k:
                stress -= 1
    # A vowel before N, or before m/n and then a consonant or the word end, is a nasal vowel; eI so
    # nasalised is the nasal e.
    out, out_stress = [], -1
    for k, p in enumerate(phonemes):
        if k == stress:
            out_stress = len(out)
        nxt = phonemes[k + 1] if k + 1 < len(phonemes) else None
        nasal_coda = p == "N" or (p in ("m", "n") and (nxt is None or nxt in CONSONANTS or nxt == "R"))
        if nasal_coda and len(out) >= 2 and out[-2:] == ["e", "y"]:
            out[-2:] = ["en"]
            continue
        if nasal_coda and out and out[-1] in NASAL.values():
            out[-1] = {v: q for q, v in NASAL.items()}[out[-1]]
            continue
        if nasal_coda and out and out[-1] in NASAL:
            continue
        if p != "N":
            out.append(p)
    if out_stress >= len(out):
        out_stress = -1
    # The rhotic and sibilant before a consonant or at the end are codas.
    for k, p in enumerate(out):
        nxt = out[k + 1] if k + 1 < len(out) else None
        coda = nxt is None or nxt in CONSONANTS or nxt == "R"
        if p == "R":
            out[k] = "r2" if coda else "rr"
        elif p == "r" and coda:
            out[k] = "r2"
        elif p in ("s", "z", "x", "j") and coda:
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
        if p == "an" and nxt in ("w", "y", "m2"):
            p = "@"  # br4's nasal a of the nasal diphthongs
        if p == "y" and out and out[-1] == "en" and (nxt is None or nxt == "s2"):
            continue  # the glide of final -em/-ens, which br4 cannot play (no en-y diphone)
        if k == stress:
            out_stress = len(out)
        out.append(p)
    return out, out_stress


MERGE_EO = {"ee": "e", "oo": "o"}


def merged(phonemes):
    """The phonemes with open and closed e and o taken as the same."""
    return [MERGE_EO.get(p, p) for p in phonemes]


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
        self.words = self.correct = self.correct_eo = self.errors = self.phonemes = self.stress_ok = 0

    def add(self, hyp, hyp_stress, ref, ref_stress):
        dist, align = distance_and_alignment(hyp, ref)
        self.words += 1
        self.correct += dist == 0
        self.correct_eo += merged(hyp) == merged(ref)
        self.errors += dist
        self.phonemes += len(ref)
        self.stress_ok += hyp_stress >= 0 and align.get(hyp_stress) == ref_stress
        return dist

    def row(self, name):
        pct = lambda a, b: f"{100.0 * a / b:.2f}%" if b else "-"
        return (f"| {name} | {pct(self.correct, self.words)} | {pct(self.correct_eo, self.words)} | "
                f"{pct(self.errors, self.phonemes)} | {pct(self.stress_ok, self.words)} |")


def run_rules(words, exceptions, rules_file=None, exceptions_file=None):
    tool = os.path.join(tempfile.gettempdir(), f"belora_lts_dump_{ROOT_TAG}")
    sources = [os.path.join(HERE, "lts_dump.cpp"), os.path.join(ROOT, "platform", "readfile.cpp")] + [
        os.path.join(ROOT, "tts", f) for f in ("belora_text.cpp", "belora_prosody.cpp", "belora_lts.cpp")]
    if not os.path.exists(tool) or any(os.path.getmtime(s) > os.path.getmtime(tool) for s in sources):
        subprocess.run(["g++", "-std=c++20", "-O2", "-I", ROOT, *sources, "-o", tool], check=True)
    args = [tool, rules_file or os.path.join(DATA, "portug.nrl")]
    if exceptions:
        args.append(exceptions_file or os.path.join(DATA, "portug.exc"))
    out = subprocess.run(args, input="\n".join(words) + "\n", capture_output=True, text=True, check=True)
    return out.stdout.split("\n")[:len(words)]


def run_espeak(words, cache):
    """espeak-ng's phonemes, one line per word; kept in CACHE as word TAB phonemes."""
    known = {}
    if cache and os.path.exists(cache):
        for line in open(cache, encoding="utf-8"):
            word, _, out = line.rstrip("\n").partition("\t")
            known[word] = out
    todo = [w for w in dict.fromkeys(words) if w not in known]
    if todo:
        out = subprocess.run(["espeak-ng", "-v", "pt-br", "-q", "-x", "--sep= "], input="\n".join(todo) + "\n",
                             capture_output=True, text=True, check=True)
        lines = out.stdout.split("\n")
        if len(lines) < len(todo):
            sys.exit("espeak-ng gave fewer lines than words")
        known.update(zip(todo, (line.strip() for line in lines)))
        if cache:
            with open(cache, "w", encoding="utf-8") as f:
                f.writelines(f"{w}\t{o}\n" for w, o in known.items())
    return [known[w] for w in words]


def read_entries(path):
    """(word, IPA, group) of a lexicon or held-out file: word TAB IPA [TAB group]; # starts a comment."""
    entries = []
    for line in open(path, encoding="utf-8"):
        if line.startswith("#"):
            continue
        cols = line.rstrip("\n").split("\t")
        if len(cols) < 2 or not cols[0] or not cols[1]:
            continue
        try:
            cols[0].encode("cp1252")
        except UnicodeEncodeError:
            continue
        entries.append((cols[0], cols[1], cols[2] if len(cols) > 2 else ""))
    return entries


def score_set(entries, args, label, error_lines):
    words = [w for w, _, _ in entries]
    refs = [normalise(*from_ipa(ipa)) for _, ipa, _ in entries]
    groups = sorted({g for _, _, g in entries if g})
    rows, by_group = [], {}
    systems = [("Belora rules alone", lambda: run_rules(words, False, args.rules), from_rules),
               ("Belora rules + exceptions", lambda: run_rules(words, True, args.rules, args.exceptions), from_rules)]
    if not args.no_espeak:
        unknown = {}
        systems.append(("espeak-ng -v pt-br", lambda: run_espeak(words, args.espeak_cache),
                        lambda out, word: from_espeak(out, word, unknown)))
    for name, run, convert in systems:
        score, per_group = Score(), {g: Score() for g in groups}
        for (word, _, group), out, ref in zip(entries, run(), refs):
            hyp = normalise(*(convert(out, word) if convert is not from_rules else convert(out)))
            dist = score.add(hyp[0], hyp[1], ref[0], ref[1])
            if group:
                per_group[group].add(hyp[0], hyp[1], ref[0], ref[1])
            if args.errors and (dist or hyp[1] != ref[1]):
                error_lines.append(f"{label}\t{name}\t{word}\t{' '.join(ref[0])}\t{' '.join(hyp[0])}\t"
                                   f"{ref[1]}\t{hyp[1]}")
        rows.append(score.row(name))
        by_group[name] = per_group
    if not args.no_espeak and unknown:
        print(f"warning: espeak-ng tokens without a mapping: {unknown}", file=sys.stderr)
    return rows, groups, by_group


def print_table(title, rows):
    print(title + "\n")
    print("| system | word accuracy | word accuracy, e/o merged | phoneme error rate | stress accuracy |")
    print("|---|---|---|---|---|")
    for r in rows:
        print(r)
    print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lexicon", default=os.path.join(ROOT, "..", "shared", "data", "lexicon", "pt_BR.tsv"))
    ap.add_argument("--heldout", nargs="?", const=os.path.join(HERE, "heldout.tsv"),
                    help="also score this held-out list (default tools/belora/heldout.tsv)")
    ap.add_argument("--no-lexicon", action="store_true", help="score only the held-out list")
    ap.add_argument("--rules", help="rule file (default data/belora/portug.nrl)")
    ap.add_argument("--exceptions", help="exception file (default data/belora/portug.exc)")
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--errors", help="write every system's wrong words here")
    ap.add_argument("--no-espeak", action="store_true")
    ap.add_argument("--espeak-cache", default=os.path.join(tempfile.gettempdir(), "belora_espeak_cache.tsv"))
    args = ap.parse_args()

    error_lines = []
    if not args.no_lexicon:
        entries = read_entries(args.lexicon)
        if args.limit:
            entries = entries[:args.limit]
        rows, _, _ = score_set(entries, args, "lexicon", error_lines)
        print_table(f"{len(entries)} words of {os.path.basename(args.lexicon)}", rows)
    if args.heldout:
        entries = read_entries(args.heldout)
        rows, groups, by_group = score_set(entries, args, "heldout", error_lines)
        print_table(f"{len(entries)} held-out words of {os.path.basename(args.heldout)}", rows)
        if groups:
            names = list(by_group)
            print("| group | words | " + " | ".join(names) + " |")
            print("|---|---|" + "---|" * len(names))
            for g in groups:
                cells = []
                for n in names:
                    sc = by_group[n][g]
                    cells.append(f"{100.0 * sc.correct / sc.words:.0f}% ({100.0 * sc.correct_eo / sc.words:.0f}%)")
                print(f"| {g} | {by_group[names[0]][g].words} | " + " | ".join(cells) + " |")
            print("\n(word accuracy, strict and e/o merged)")
    if args.errors:
        with open(args.errors, "w", encoding="utf-8") as f:
            f.write("\n".join(error_lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())

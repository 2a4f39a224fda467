#!/usr/bin/env python3
"""Learns context rules for the vowel letters E and O from the lexicon.

The spelling does not show whether an e or o is open, closed or raised
(janela, boneca, menino, bolo, gosta), but the letters around it often do:
suffix classes (-ela, -oso/-osa, -ento, -eza), verb endings, pretonic
raising. This tool finds such contexts on a training part of the lexicon and
writes them as ordinary rules of the rule file.

It works like transformation-based learning: the current rules read every
training word (lts_dump --trace says which rule spoke at each letter); each
E or O read by a rule below the learned block (the suffix classes and the
catch-alls; the rules above it, written by hand for nasals, digraphs, final
vowels and the new spelling, are never overridden) is compared with the
lexicon's vowel at the same place (edit-distance alignment). A candidate
rule is a left context (up to 4 letters, or the word start), the letter and
a right context (up to 5 characters: letters, the next letter's class, then
optionally an S and the word end). Its gain is the vowels it would mend less
the vowels it would spoil. Each round takes the best candidates whose
vowels do not overlap, puts them before the older learned rules, and reads
again.

Only a word whose hash falls in the training part is used (--test-part
keeps one fifth out, by default), so the rest of the lexicon measures the
rules fairly: evaluate.py --lexicon on the file written by --write-test.

usage: mine_vowels.py [--min-gain N] [--min-precision P] [--rounds N] [--out FILE] [--write-test FILE]

The shipped rules were made with --min-gain 3 --min-precision 0.8.
"""
import argparse
import collections
import hashlib
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate  # noqa: E402

OUTPUTS = {"E": ("e", "ee", "i", "y"), "O": ("o", "oo", "u", "w")}
MAX_LEFT = 4
RULE_VOWELS = set("AEIOUÀÁÂÃÉÊÌÍÓÔÕÙÚÜ")
# The learned rules of a letter go between these two lines of the rule file: the rules written by hand
# above them (nasals, digraphs, the new spelling's open diphthongs, -el, -ex, -ol) always come first;
# the ones below (suffix classes, catch-alls) may be overridden.
COMMENT = "; contextos achados no léxico; os mais recentes vêm antes e valem primeiro"
BEGIN = "; vogal {} aprendida do léxico (mine_vowels.py): início"
END = "; vogal {} aprendida do léxico (mine_vowels.py): fim"


def in_test(word):
    return int(hashlib.md5(word.encode("utf-8")).hexdigest(), 16) % 5 == 0


def trace(words, rules_file):
    tool = tempfile.gettempdir() + "/belora_lts_trace_" + evaluate.ROOT_TAG
    sources = [os.path.join(evaluate.HERE, "lts_dump.cpp"), os.path.join(evaluate.ROOT, "platform", "readfile.cpp")] + [
        os.path.join(evaluate.ROOT, "tts", f) for f in ("belora_text.cpp", "belora_prosody.cpp", "belora_lts.cpp")]
    if not os.path.exists(tool) or any(os.path.getmtime(s) > os.path.getmtime(tool) for s in sources):
        subprocess.run(["g++", "-std=c++20", "-O2", "-I", evaluate.ROOT, *sources, "-o", tool], check=True)
    out = subprocess.run([tool, "--trace", rules_file], input="\n".join(words) + "\n", capture_output=True,
                         text=True, check=True)
    return out.stdout.split("\n")[:len(words)]


def normalise_tracked(phonemes):
    """evaluate.normalise() without stress, and the index each survivor came from."""
    out, kept = [], []
    for k, p in enumerate(phonemes):
        if p in ("_", "__", ""):
            continue
        if p == "m2":
            p = "w"
        nxt = phonemes[k + 1] if k + 1 < len(phonemes) else None
        if p in evaluate.NASAL and nxt in evaluate.NASAL_CONS:
            p = evaluate.NASAL[p]
        if p == "an" and nxt in ("w", "y", "m2"):
            p = "@"
        if p == "y" and out and out[-1] == "en" and (nxt is None or nxt == "s2"):
            continue
        out.append(p)
        kept.append(k)
    return out, kept


def keys_at(word, p):
    """Every candidate context (left, right) that fits the letter at 0-based p."""
    lefts = [word[p - j:p] for j in range(0, min(MAX_LEFT, p) + 1)]
    if p < MAX_LEFT:
        lefts.append("%" + word[:p])
    after = word[p + 1:]
    rights = [after[:k] for k in range(0, min(5, len(after)) + 1)]
    if len(after) <= 4:
        rights.append(after + "%")
    if after.endswith("S") and len(after) <= 4:
        rights.append(after[:-1] + "\\%")
    elif len(after) <= 3:
        rights.append(after + "\\%")
    # The letter after the vowel also as its class: any vowel, or one of L M N R Z.
    for r in list(rights):
        if r and r[0] not in "%\\":
            cls = "#" if r[0] in RULE_VOWELS else "&" if r[0] in "LMNRZ" else None
            if cls:
                rights.append(cls + r[1:])
    letter = word[p]
    return [f"{l}({letter}){r}" for l in lefts for r in rights if l or r]


def instances(entries, rules_file):
    """(keys, current vowel, lexicon vowel) of every E and O that a catch-all rule read."""
    words = [w.upper() for w, _ in entries]
    found = []
    lines = open(rules_file, encoding="cp1252").read().split("\n")
    below = {}
    for letter in OUTPUTS:
        at = lines.index(BEGIN.format(letter))
        above = {l.partition("=")[0] for l in lines[:at] if "(" in l and not l.startswith(";")}
        below[letter] = {l.partition("=")[0] for l in lines[at:] if "(" in l and not l.startswith(";")} - above
    for (word, ipa), upper, line in zip(entries, words, trace(words, rules_file)):
        steps_text, _, _ = line.partition("\t")
        phonemes, origin = [], []
        for step in steps_text.split():
            pos, _, rest = step.partition(":")
            _, _, rest = rest.partition(":")
            rule, _, out = rest.rpartition(":")
            for ph in out.split("&"):
                phonemes.append(ph)
                origin.append((int(pos) - 1, rule, out))
        ref, _ = evaluate.normalise(*evaluate.from_ipa(ipa))
        hyp, kept = normalise_tracked(phonemes)
        _, align = evaluate.distance_and_alignment(hyp, ref)
        ref_at = {kept[h]: ref[r] for h, r in align.items()}
        for q, (pos, rule, out) in enumerate(origin):
            letter = upper[pos]
            if letter in OUTPUTS and rule in below[letter]:
                found.append((tuple(keys_at(upper, pos)), out, ref_at.get(q)))
    return found


def learn(found, min_gain, min_precision, rounds):
    current = [cur for _, cur, _ in found]
    learned = []
    for rnd in range(rounds):
        counts = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0])
        for (keys, _, ref), cur in zip(found, current):
            outs = OUTPUTS[keys[0][keys[0].index("(") + 1]]
            slot = outs.index(ref) if ref in outs else None
            right_now = cur == ref
            for key in keys:
                c = counts[key]
                c[5] += 1
                if slot is not None:
                    c[slot] += 1
                if right_now:
                    c[4] += 1
        best = []
        for key, c in counts.items():
            slot = max(range(4), key=lambda s: c[s])
            gain = c[slot] - c[4]
            if gain >= min_gain and c[slot] >= min_precision * c[5]:
                letter = key[key.index("(") + 1]
                best.append((gain, -len(key), key, OUTPUTS[letter][slot]))
        if not best:
            break
        best.sort(reverse=True)
        chosen = {b[2]: b for b in best[:2000]}
        members = collections.defaultdict(list)
        for i, (keys, _, _) in enumerate(found):
            for key in keys:
                if key in chosen:
                    members[key].append(i)
        taken, this_round = set(), []
        for gain, _, key, out in best[:2000]:
            if any(i in taken for i in members[key]):
                continue
            taken.update(members[key])
            this_round.append((key, out, gain))
            for i in members[key]:
                current[i] = out
        learned.append(this_round)
        print(f"round {rnd + 1}: {len(this_round)} rules, gain {sum(g for _, _, g in this_round)}", file=sys.stderr)
    return learned


def write_rules(rules_file, learned, out_file):
    lines = open(rules_file, encoding="cp1252").read().split("\n")
    for letter in OUTPUTS:
        begin, end = lines.index(BEGIN.format(letter)), lines.index(END.format(letter))
        block = [COMMENT] if learned else []
        for rnd in reversed(learned):
            for key, out, gain in sorted(rnd, key=lambda r: (-len(r[0]), r[0])):
                if key[key.index("(") + 1] == letter:
                    block.append(f"{key}={out}")
        lines = lines[:begin + 1] + block + lines[end:]
    with open(out_file, "w", encoding="cp1252", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lexicon", default=os.path.join(evaluate.ROOT, "..", "shared", "data", "lexicon", "pt_BR.tsv"))
    ap.add_argument("--rules", default=os.path.join(evaluate.DATA, "portug.nrl"))
    ap.add_argument("--out", help="rule file to write (default: --rules itself)")
    ap.add_argument("--min-gain", type=int, default=5)
    ap.add_argument("--min-precision", type=float, default=0.0,
                    help="share of the vowels a rule reads that it must read as the lexicon does")
    ap.add_argument("--rounds", type=int, default=12)
    ap.add_argument("--write-test", help="write the test part of the lexicon here")
    args = ap.parse_args()

    entries = [(w, ipa) for w, ipa, _ in evaluate.read_entries(args.lexicon)]
    if args.write_test:
        with open(args.write_test, "w", encoding="utf-8") as f:
            f.writelines(f"{w}\t{ipa}\n" for w, ipa in entries if in_test(w))
    train = [(w, ipa) for w, ipa in entries if not in_test(w) and "-" not in w and " " not in w]
    # Start from the rules without an older learned block, so that a rerun learns afresh.
    base = os.path.join(tempfile.gettempdir(), f"belora_rules_base_{evaluate.ROOT_TAG}.nrl")
    write_rules(args.rules, [], base)
    found = instances(train, base)
    print(f"{len(train)} training words, {len(found)} vowels", file=sys.stderr)
    learned = learn(found, args.min_gain, args.min_precision, args.rounds)
    write_rules(base, learned, args.out or args.rules)
    print(f"{sum(len(r) for r in learned)} rules written", file=sys.stderr)


if __name__ == "__main__":
    main()

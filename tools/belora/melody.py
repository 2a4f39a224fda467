#!/usr/bin/env python3
"""Pitch range and speaking rate of Belora against espeak-ng on the same voice.

For every sentence of melody_sentences.txt (UTF-8, one a line) it takes the
MBROLA lines of Belora (from belora-say, with zentril's own settings) and of
espeak-ng -v mb-br4 (--pho), and measures:

  range   12*log2(max/min) of the pitch targets on voiced phonemes, in
          semitones (silences and voiceless consonants carry no pitch that
          is heard, so they are left out; MBROLA joins targets by straight
          lines, so the extremes of the curve are targets)
  end     12*log2(last target / mean of the others): below 0 the sentence
          ends low (a fall), above 0 high (a rise)
  syl/s   vowel phonemes per second of sounding phonemes (articulation rate;
          pauses left out)
  wav     with --wav: the 5th to 95th percentile of the F0 measured in the
          synthesised WAV by autocorrelation, in semitones (the percentiles
          keep a stray octave error from counting)

usage: melody.py [--belora COMMAND] [--wav] [--markdown]
"""

import argparse
import math
import os
import shlex
import statistics
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
VOWELS = {"a", "an", "@", "e", "ee", "en", "i", "in", "o", "oo", "on", "u", "un"}
# A target on a voiceless phoneme is not heard (only the slope towards it).
VOICELESS = {"p", "t", "k", "f", "s", "s2", "x"}


def parse_pho(lines):
    """(phoneme, duration ms, [hertz...]) for every phoneme line."""
    out = []
    for line in lines:
        parts = line.split()
        if not parts or line.startswith(";") or line.startswith("#"):
            continue
        try:
            duration = int(parts[1])
        except (IndexError, ValueError):
            continue
        pitches = [int(parts[k]) for k in range(3, len(parts), 2)]
        out.append((parts[0], duration, pitches))
    return out


def belora_lines(command, sentence):
    """The MBROLA lines printed by belora-say (or another command printing
    the same section), the sentence given on standard input."""
    # zentril's shipped settings (rate 0), whatever the user's own file says.
    env = dict(os.environ, NAVORE_INI=os.devnull)
    text = subprocess.run(shlex.split(command), input=sentence + "\n", check=True, capture_output=True,
                          text=True, env=env).stdout
    return text.split("Linhas do MBROLA:\n", 1)[1].splitlines()


def espeak_lines(sentence):
    return subprocess.run(["espeak-ng", "-v", "mb-br4", "-q", "--pho", sentence], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def synthesise(lines, wav):
    """Both systems' lines through the same MBROLA and voice."""
    pho = wav + ".pho"
    with open(pho, "w", encoding="latin-1") as f:
        f.write("\n".join(l for l in lines if not l.startswith(";")) + "\n")
    subprocess.run(["mbrola", "-e", "/usr/share/mbrola/br4/br4", pho, wav], check=True, capture_output=True)


def measure(phonemes):
    sounding = [p for p in phonemes if not p[0].startswith("_")]
    targets = [hz for p in sounding if p[0] not in VOICELESS for hz in p[2] if hz > 0]
    seconds = sum(p[1] for p in sounding) / 1000.0
    syllables = sum(1 for p in sounding if p[0] in VOWELS)
    rng = 12 * math.log2(max(targets) / min(targets)) if targets else 0.0
    end = 0.0
    if len(targets) > 1:
        end = 12 * math.log2(targets[-1] / statistics.mean(targets[:-1]))
    return rng, end, syllables / seconds if seconds else 0.0


def read_wav(name):
    with wave.open(name, "rb") as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError("16-bit WAV expected")
    samples = struct.unpack("<%dh" % (len(data) // 2), data)[::channels]
    # Down to about 8 kHz by averaging pairs: enough for a voice's F0.
    step = max(1, rate // 8000)
    reduced = [sum(samples[i:i + step]) / step for i in range(0, len(samples) - step + 1, step)]
    return reduced, rate / step


def f0_track(samples, rate, low=70.0, high=450.0):
    """F0 of the voiced 10 ms frames, by normalised autocorrelation."""
    window = int(rate * 0.04)
    hop = int(rate * 0.01)
    lags = range(int(rate / high), int(rate / low) + 1)
    loudest = max((abs(s) for s in samples), default=0)
    found = []
    for start in range(0, len(samples) - window - lags[-1], hop):
        frame = samples[start:start + window + lags[-1]]
        head = frame[:window]
        mean = sum(head) / window
        if max(abs(s - mean) for s in head) < 0.1 * loudest:
            continue  # silence or a quiet consonant
        energy0 = sum(s * s for s in head)
        r = []
        for lag in lags:
            shifted = frame[lag:lag + window]
            num = sum(a * b for a, b in zip(head, shifted))
            den = math.sqrt(energy0 * sum(b * b for b in shifted)) or 1.0
            r.append(num / den)
        best = max(r)
        if best < 0.8:
            continue
        # Multiples of the period correlate as well as the period itself:
        # the shortest lag at a peak near the best one is the period.
        for k in range(1, len(r) - 1):
            if r[k] >= 0.9 * best and r[k] >= r[k - 1] and r[k] >= r[k + 1]:
                found.append(rate / lags[k])
                break
    return found


def wav_range(name):
    samples, rate = read_wav(name)
    f0 = sorted(f0_track(samples, rate))
    if len(f0) < 10:
        return float("nan")
    lo = f0[int(0.05 * (len(f0) - 1))]
    hi = f0[int(0.95 * (len(f0) - 1))]
    return 12 * math.log2(hi / lo)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--belora", default=os.path.join(ROOT, "build", "belora-say"),
                        help="command printing Belora's MBROLA lines for a sentence on stdin")
    parser.add_argument("--sentences", default=os.path.join(HERE, "melody_sentences.txt"))
    parser.add_argument("--wav", action="store_true", help="also measure the F0 of the synthesised WAV")
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    args = parser.parse_args()
    with open(args.sentences, encoding="utf-8") as f:
        sentences = [s.strip() for s in f if s.strip()]

    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n, sentence in enumerate(sentences):
            row = [sentence]
            for name, lines in (("belora", belora_lines(args.belora, sentence)), ("espeak", espeak_lines(sentence))):
                row.append(measure(parse_pho(lines)))
                wav = None
                if args.wav:
                    wav = os.path.join(tmp, "%s%d.wav" % (name, n))
                    synthesise(lines, wav)
                row.append(wav_range(wav) if wav else None)
            rows.append(row)

    def fmt(x):
        return "" if x is None else "%.1f" % x

    head = ["sentence", "Belora range", "end", "syl/s", "espeak-ng range", "end", "syl/s"]
    if args.wav:
        head += ["Belora wav", "espeak-ng wav"]
    lines = []
    for sentence, b, bw, e, ew in rows:
        cells = [sentence] + [fmt(x) for x in b] + [fmt(x) for x in e]
        if args.wav:
            cells += [fmt(bw), fmt(ew)]
        lines.append(cells)
    means = ["mean"]
    for k in range(3):
        means.append(fmt(statistics.mean(r[1][k] for r in rows)))
    for k in range(3):
        means.append(fmt(statistics.mean(r[3][k] for r in rows)))
    if args.wav:
        means += [fmt(statistics.mean(r[2] for r in rows if not math.isnan(r[2]))),
                  fmt(statistics.mean(r[4] for r in rows if not math.isnan(r[4])))]
    lines.append(means)
    if args.markdown:
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for cells in lines:
            print("| " + " | ".join(cells) + " |")
    else:
        for cells in [head] + lines:
            print("\t".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())

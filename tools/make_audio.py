#!/usr/bin/env python3
"""Synthesizes the game's four clips into assets/audio/.

    python3 tools/make_audio.py            # write click.wav, money.wav, turntable.wav, main.wav
    python3 tools/make_audio.py --check    # only verify the written clips
    python3 tools/make_audio.py --out DIR

  click.wav      a soft wooden tick for every button, 60 ms
  money.wav      two bright coin chimes for a reward flight, 0.45 s
  turntable.wav  the roulette's ratchet, ticks slowing to a stop, about 2.2 s
  main.wav       the restaurant's tune: D pentatonic on a plucked, guzheng-like string over a
                 soft pad, 20 s at 96 beats a minute, rendered on a ring so that it loops without
                 a seam

All clips are 22050 Hz mono 16-bit. Every note has an envelope, the mean is taken out (no DC) and
each clip is scaled to a peak of -4 dBFS, under the -3 dBFS ceiling. Standard library only; the
noise comes from a fixed linear congruential generator, so every run writes the same bytes.
"""

import argparse
import math
import os
import struct
import sys
import wave

RATE = 22050
PEAK_DBFS = -4.0          # what every clip is scaled to
CEILING_DBFS = -3.0       # what --check allows
TAU = 2.0 * math.pi


class Noise:
    """A small fixed-seed generator: white noise in [-1, 1] that is the same on every run."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def finish(samples, fade_in=0.002, fade_out=0.01, loop=False):
    """Takes out the mean, softens the ends of a one-shot, and scales to the peak."""
    n = len(samples)
    mean = sum(samples) / n
    out = [s - mean for s in samples]
    if not loop:
        fi, fo = int(fade_in * RATE), int(fade_out * RATE)
        for i in range(min(fi, n)):
            out[i] *= i / float(fi)
        for i in range(min(fo, n)):
            out[n - 1 - i] *= i / float(fo)
        # The fades moved the mean a hair; take it out again so the clip sits on zero.
        mean = sum(out) / n
        out = [s - mean for s in out]
    peak = max(abs(s) for s in out) or 1.0
    gain = 10.0 ** (PEAK_DBFS / 20.0) / peak
    return [s * gain for s in out]


def write_wav(path, samples):
    frames = bytearray()
    for s in samples:
        v = int(round(s * 32767.0))
        frames += struct.pack("<h", max(-32767, min(32767, v)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def add_tick(buf, start, freqs, decay, noise, noise_amount, gain=1.0, noise_decay=None):
    """A struck, quickly damped body: a few damped sines and a breath of noise at the hit."""
    length = int(decay * 7 * RATE)
    nd = noise_decay or decay * 0.35
    for i in range(length):
        j = start + i
        if j >= len(buf):
            break
        t = i / float(RATE)
        attack = min(1.0, t / 0.0008)
        v = 0.0
        for k, (f, a) in enumerate(freqs):
            v += a * math.sin(TAU * f * t) * math.exp(-t / (decay / (1 + 0.5 * k)))
        v += noise_amount * noise.next() * math.exp(-t / nd)
        buf[j] += gain * attack * v


def click():
    buf = [0.0] * int(0.06 * RATE)
    add_tick(buf, 0, [(1250.0, 1.0), (2710.0, 0.35), (620.0, 0.5)], 0.007, Noise(7), 0.25)
    return finish(buf, fade_out=0.008)


def chime(buf, start, base, gain):
    """A small coin's ring: inharmonic partials of a struck metal disc, the high ones short."""
    partials = [(1.0, 1.0, 0.28), (2.76, 0.35, 0.12), (5.40, 0.15, 0.05), (8.93, 0.06, 0.025)]
    length = int(0.34 * RATE)
    for i in range(length):
        j = start + i
        if j >= len(buf):
            break
        t = i / float(RATE)
        attack = min(1.0, t / 0.002)
        v = 0.0
        for ratio, amp, decay in partials:
            f = base * ratio
            if f < RATE / 2.2:
                v += amp * math.sin(TAU * f * t) * math.exp(-t / decay)
        buf[j] += gain * attack * v


def money():
    buf = [0.0] * int(0.45 * RATE)
    chime(buf, 0, 1568.0, 0.8)                    # G6
    chime(buf, int(0.11 * RATE), 2093.0, 1.0)     # C7, a fourth above: bright, not shrill
    return finish(buf, fade_out=0.05)


def turntable():
    """Pegs passing a pawl: the wheel slows evenly, so the ticks spread out to a stop."""
    duration = 2.2
    buf = [0.0] * int(duration * RATE)
    noise = Noise(11)
    v0, stop = 24.0, 1.95          # pegs a second at the start; when the wheel stands still
    decel = v0 / stop
    k = 0
    while True:
        # Position after t seconds: v0 t - decel t^2 / 2; the k-th peg passes when it reaches k.
        disc = v0 * v0 - 2.0 * decel * k
        if disc < 0:
            break
        t = (v0 - math.sqrt(disc)) / decel
        if t > stop:
            break
        speed = max(0.15, (v0 - decel * t) / v0)
        add_tick(buf, int(t * RATE), [(2300.0, 0.8), (1150.0, 0.6), (4100.0, 0.2)], 0.006, noise,
                 0.3, gain=0.55 + 0.45 * speed)
        k += 1
    return finish(buf, fade_out=0.1)


# --- the tune ----------------------------------------------------------------------------------

BPM = 96.0
BEAT = 60.0 / BPM
BARS = 8
LOOP_BEATS = BARS * 4

D4, E4, FS4, A4, B4 = 62, 64, 66, 69, 71
D5, E5, FS5, A5 = 74, 76, 78, 81

# (note, beats) bar by bar; every bar is four beats. The last bar falls home to D and runs up a
# quick glissando into the first note, the way a guzheng player leads back in.
MELODY = [
    [(A4, 1), (B4, .5), (A4, .5), (FS4, 1), (E4, 1)],
    [(D4, 1.5), (E4, .5), (FS4, 2)],
    [(B4, 1), (D5, .5), (B4, .5), (A4, 1), (FS4, 1)],
    [(E4, 1), (FS4, .5), (E4, .5), (D4, 2)],
    [(E5, 1), (D5, .5), (B4, .5), (D5, 1), (E5, 1)],
    [(FS5, 1.5), (E5, .5), (D5, 1), (B4, 1)],
    [(A4, 1), (B4, .5), (D5, .5), (E5, 1), (D5, .5), (B4, .5)],
    [(A4, 1), (FS4, .5), (E4, .5), (D4, 1.5)],
]
GLISS = [D4, E4, FS4, A4]           # in the last half beat, leading into A4
# Two bars per chord: D, B minor, E minor seventh, A with a suspended fourth.
CHORDS = [(50, 57, 62, 66), (47, 54, 62, 66), (52, 59, 62, 67), (45, 57, 62, 64)]
BASS = [38, 35, 40, 33]


def pluck(ring, start, note, gain, length, brightness=1.0, vibrato=True):
    """A plucked string: harmonics that die faster the higher they are, a pick noise, and the
    slight pressed vibrato of a guzheng after the attack. Written onto the ring (wrapping)."""
    f0 = midi_hz(note)
    n = len(ring)
    count = int(length * RATE)
    harmonics = []
    for h in range(1, 9):
        f = f0 * h * (1 + 0.0004 * h * h)      # a little stiffness
        if f > RATE / 2.4:
            break
        amp = (1.0 / h ** 1.15) * (brightness if h > 2 else 1.0)
        decay = 1.6 / (1 + 0.55 * (h - 1)) * (440.0 / max(220.0, f0)) ** 0.3
        harmonics.append((h * (1 + 0.0004 * h * h), amp, decay))
    noise = Noise(note * 131 + start)
    phase = 0.0
    for i in range(count):
        t = i / float(RATE)
        attack = min(1.0, t / 0.004)
        release = min(1.0, (count - i) / (0.05 * RATE))
        vib = 1.0
        if vibrato and t > 0.18:
            depth = min(1.0, (t - 0.18) / 0.25) * 0.0035
            vib = 1.0 + depth * math.sin(TAU * 5.2 * t)
        phase += TAU * f0 * vib / RATE
        v = 0.0
        for ratio, amp, decay in harmonics:
            v += amp * math.sin(phase * ratio) * math.exp(-t / decay)
        v += 0.12 * noise.next() * math.exp(-t / 0.004)
        ring[(start + i) % n] += gain * attack * release * v


def pad(ring, start, notes, length, gain):
    """A soft bowed pad: two slightly detuned sines per note with slow swells."""
    n = len(ring)
    count = int(length * RATE)
    attack, release = 1.4 * RATE, 1.6 * RATE
    for note in notes:
        f = midi_hz(note)
        for detune in (0.9985, 1.0015):
            w = TAU * f * detune / RATE
            for i in range(count):
                env = min(1.0, i / attack, (count - i) / release)
                env = env * env * (3 - 2 * env)          # smooth swell
                ring[(start + i) % n] += gain * env * math.sin(w * i)


def main_tune():
    total = int(round(LOOP_BEATS * BEAT * RATE))
    ring = [0.0] * total
    beat_samples = BEAT * RATE
    # Pad: each chord swells in over two bars and fades under the next one.
    for c, notes in enumerate(CHORDS):
        start = int(round(c * 8 * beat_samples))
        pad(ring, start, notes, 8 * BEAT + 1.6, 0.045)
    # Bass plucks on beats one and three.
    for bar in range(BARS):
        root = BASS[bar // 2]
        for beat in (0, 2):
            start = int(round((bar * 4 + beat) * beat_samples))
            pluck(ring, start, root, 0.42 if beat == 0 else 0.3, 1.8, brightness=0.6,
                  vibrato=False)
    # Melody.
    pos = 0.0
    for bar, notes in enumerate(MELODY):
        pos = bar * 4.0
        for note, beats in notes:
            start = int(round(pos * beat_samples))
            pluck(ring, start, note, 0.6, min(2.4, beats * BEAT + 1.2))
            pos += beats
    gl_start = (LOOP_BEATS - 0.5) * beat_samples
    step = 0.5 * beat_samples / len(GLISS)
    for i, note in enumerate(GLISS):
        pluck(ring, int(round(gl_start + i * step)), note, 0.32, 0.6, vibrato=False)
    return finish(ring, loop=True)


CLIPS = [("click.wav", click), ("money.wav", money), ("turntable.wav", turntable),
         ("main.wav", main_tune)]


# --- checking ----------------------------------------------------------------------------------

LIMITS = {  # name: (shortest, longest seconds)
    "click.wav": (0.01, 0.08),
    "money.wav": (0.3, 0.6),
    "turntable.wav": (1.5, 2.6),
    "main.wav": (16.0, 24.0),
}


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise ValueError("not mono 16-bit")
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    return rate, [v / 32767.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]


def check(out_dir):
    problems = []
    ceiling = 10.0 ** (CEILING_DBFS / 20.0)
    for name, _ in CLIPS:
        path = os.path.join(out_dir, name)
        try:
            rate, s = read_wav(path)
        except (OSError, ValueError, wave.Error) as e:
            problems.append("%s: %s" % (name, e))
            continue
        seconds = len(s) / float(rate)
        lo, hi = LIMITS[name]
        if rate != RATE:
            problems.append("%s: %d Hz, want %d" % (name, rate, RATE))
        if not lo <= seconds <= hi:
            problems.append("%s: %.3f s, want %.2f to %.2f" % (name, seconds, lo, hi))
        peak = max(abs(v) for v in s)
        if peak > ceiling:
            problems.append("%s: peak %.1f dBFS over %.0f" % (name, 20 * math.log10(peak),
                                                             CEILING_DBFS))
        if abs(sum(s) / len(s)) > 0.002:
            problems.append("%s: DC offset %.4f" % (name, sum(s) / len(s)))
        if name == "main.wav":
            if os.path.getsize(path) > 1200 * 1024:
                problems.append("main.wav: %d bytes, over 1.2 MB" % os.path.getsize(path))
            # Seamless: the jump from the last sample to the first is no bigger than the
            # steps inside the tune.
            steps = sorted(abs(s[i + 1] - s[i]) for i in range(len(s) - 1))
            if abs(s[0] - s[-1]) > steps[int(len(steps) * 0.999)]:
                problems.append("main.wav: the loop point jumps by %.4f" % abs(s[0] - s[-1]))
        else:
            if abs(s[0]) > 0.01 or abs(s[-1]) > 0.01:
                problems.append("%s: starts or ends away from silence" % name)
    for line in problems:
        print(line)
    if problems:
        return 1
    print("all %d clips are in shape" % len(CLIPS))
    return 0


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Synthesizes the game's sound clips.")
    ap.add_argument("--out", default=os.path.join(here, "..", "assets", "audio"))
    ap.add_argument("--check", action="store_true", help="only check the written clips")
    args = ap.parse_args(argv)
    out_dir = os.path.normpath(args.out)
    if args.check:
        return check(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    for name, make in CLIPS:
        samples = make()
        write_wav(os.path.join(out_dir, name), samples)
        print("%-14s %6.2f s" % (name, len(samples) / float(RATE)))
    return check(out_dir)


if __name__ == "__main__":
    sys.exit(main())

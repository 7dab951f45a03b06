#!/usr/bin/env python3
"""Synthesises the start and capture sound, resources/Clip.wav: a soft two-note
blip, 22050 Hz mono 16-bit, about a quarter of a second.

Usage: scripts/make-sound.py [output.wav]
"""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
PEAK = 0.45  # of full scale: a notification, not an alarm

# (frequency in Hz, start in s, length in s): a rising fifth, A5 then E6.
NOTES = [(880.0, 0.00, 0.11), (1318.5, 0.09, 0.16)]
LENGTH = 0.25
ATTACK = 0.006  # short ramps keep the edges from clicking
RELEASE = 0.030


def note_sample(freq, t, length):
    """One note at time t since its start: a sine with a little octave for body,
    an exponential decay, and ramps in and out."""
    if t < 0.0 or t >= length:
        return 0.0
    tone = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
    decay = math.exp(-t * 14.0)
    ramp_in = min(1.0, t / ATTACK)
    ramp_out = min(1.0, (length - t) / RELEASE)
    return tone * decay * ramp_in * ramp_out / 1.25


def render():
    frames = int(RATE * LENGTH)
    samples = []
    for i in range(frames):
        t = i / RATE
        value = sum(note_sample(f, t - start, length) for f, start, length in NOTES)
        fade = min(1.0, (LENGTH - t) / RELEASE)  # the whole sound ends in silence
        samples.append(max(-1.0, min(1.0, value * fade * PEAK)))
    return samples


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources" / "Clip.wav"
    data = b"".join(struct.pack("<h", round(s * 32767)) for s in render())
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)
    print(f"{out}: {len(data) // 2} frames, {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the PNG test fixtures of tests/data/png and their expected decodes.

Every file is written by this script from pixels it makes itself (Python's
zlib compresses, everything else is done here), so each can force what it
tests: a colour type, a filter type on every row, Adam7, tRNS variants, IDAT
split at chosen places, odd chunks, wrong CRCs.

manifest.txt lists, for every file and every requested channel count 0 to 4,
the expected result of our decoder: width, height, the file's channel count,
the channel count of the output and the FNV-1a 64-bit hash of the output
bytes. The expected bytes follow our decoder's documented conversion rules
(grey = (77 r + 150 g + 29 b) >> 8, alpha 255 added, colour key, palette).
The column `ref` says whether libpng must agree too (`libpng`) or whether the
file tests a rule of our own that libpng does not share (`ours`).

Also writes the fuzzing seeds: a selection of these files into
tests/data/fuzz/png_fuzz/ and zlib streams into tests/data/fuzz/inflate_fuzz/.

Run from anywhere: python3 tests/data/png/generate.py
"""

import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FUZZ = os.path.join(HERE, "..", "fuzz")

SIGNATURE = bytes([137, 80, 78, 71, 13, 10, 26, 10])
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


class Image:
    """Pixels as the file holds them: `samples[y][x]` is a tuple of n bytes
    (a 1-tuple of indices for a palette image)."""

    def __init__(self, width, height, color_type, samples, palette=None, trns=None):
        self.width, self.height, self.color_type = width, height, color_type
        self.samples, self.palette, self.trns = samples, palette, trns

    @property
    def n(self):
        return CHANNELS[self.color_type]


def make_samples(width, height, n, rng, style):
    """Pixels with structure (gradients, edges, repeats) and noise, so that
    every filter type meets both smooth and rough data."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            px = []
            for c in range(n):
                if style == "noise":
                    v = rng.randrange(256)
                elif style == "smooth":
                    v = (x * (17 + 5 * c) + y * (11 + 3 * c) + (x * y) // 3) & 255
                else:  # blocks of flat colour with noisy edges
                    v = ((x // 3) * 40 + (y // 2) * 70 + c * 50) & 255
                    if (x + y + c) % 7 == 0:
                        v = rng.randrange(256)
                px.append(v)
            row.append(tuple(px))
        rows.append(row)
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    if pb <= pc:
        return b
    return c


def filter_rows(rows, bpp, filters):
    """Filters rows of bytes; `filters` gives the type of each row."""
    out = bytearray()
    prev = bytes(len(rows[0])) if rows else b""
    for y, cur in enumerate(rows):
        f = filters[y % len(filters)]
        out.append(f)
        for i, v in enumerate(cur):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][f]
            out.append((v - pred) & 255)
        prev = cur
    return bytes(out)


def row_bytes(pixels):
    return bytes(v for px in pixels for v in px)


def filtered_data(img, interlace, filters):
    n = img.n
    if not interlace:
        return filter_rows([row_bytes(r) for r in img.samples], n, filters)
    out = b""
    for x0, y0, dx, dy in ADAM7:
        rows = [row_bytes(img.samples[y][x0::dx]) for y in range(y0, img.height, dy)]
        rows = [r for r in rows if r]
        if rows:
            out += filter_rows(rows, n, filters)
    return out


def chunk(ctype, data, good_crc=True):
    crc = zlib.crc32(ctype + data) & 0xFFFFFFFF
    if not good_crc:
        crc ^= 0xA5A5A5A5
    return struct.pack(">I", len(data)) + ctype + data + struct.pack(">I", crc)


def compress(data, level, strategy):
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
    return c.compress(data) + c.flush()


def encode(img, interlace=0, filters=(0,), level=6, strategy=zlib.Z_DEFAULT_STRATEGY, idat_splits=None,
           extra_before=(), extra_between=None, good_crc=True, trns_chunk=None):
    ihdr = struct.pack(">IIBBBBB", img.width, img.height, 8, img.color_type, 0, 0, interlace)
    out = SIGNATURE + chunk(b"IHDR", ihdr, good_crc)
    for ctype, data in extra_before:
        out += chunk(ctype, data, good_crc)
    if img.palette is not None:
        out += chunk(b"PLTE", bytes(v for entry in img.palette for v in entry), good_crc)
    if trns_chunk is not None:
        out += chunk(b"tRNS", trns_chunk, good_crc)
    z = compress(filtered_data(img, interlace, filters), level, strategy)
    pieces = [z]
    if idat_splits is not None:
        pieces, start = [], 0
        for cut in idat_splits + [len(z)]:
            cut = min(cut, len(z))
            pieces.append(z[start:cut])
            start = cut
    for i, piece in enumerate(pieces):
        out += chunk(b"IDAT", piece, good_crc)
        if extra_between is not None and i == 0 and len(pieces) > 1:
            out += chunk(extra_between[0], extra_between[1], good_crc)
    out += chunk(b"IEND", b"", good_crc)
    return out


# --- expected decodes, by the decoder's own rules ---------------------------

def grey(r, g, b):
    return (77 * r + 150 * g + 29 * b) >> 8


def convert(px, frm, to):
    if frm == to:
        return px
    if frm == 1:
        g = px[0]
        return {2: (g, 255), 3: (g, g, g), 4: (g, g, g, 255)}[to]
    if frm == 2:
        g, a = px
        return {1: (g,), 3: (g, g, g), 4: (g, g, g, a)}[to]
    if frm == 3:
        r, g, b = px
        return {1: (grey(r, g, b),), 2: (grey(r, g, b), 255), 4: (r, g, b, 255)}[to]
    r, g, b, a = px
    return {1: (grey(r, g, b),), 2: (grey(r, g, b), a), 3: (r, g, b)}[to]


def expected(img, trns_chunk, requested):
    """(fileChannels, channels, bytes) of a decode with `requested` channels."""
    n = img.n
    pixels = [px for row in img.samples for px in row]
    if img.color_type == 3:
        entries = [tuple(e) + (255,) for e in img.palette]
        pal_channels = 3
        if trns_chunk is not None:
            pal_channels = 4
            for i, a in enumerate(trns_chunk):
                entries[i] = entries[i][:3] + (a,)
        out_n = requested if requested >= 3 else pal_channels
        pixels = [(entries[p[0]] if p[0] < len(entries) else (0, 0, 0, 0))[:out_n] for p in pixels]
        file_channels = pal_channels
    else:
        file_channels = n
        key = None
        if trns_chunk is not None:
            key = tuple(trns_chunk[2 * k + 1] for k in range(n))
        out_n = n
        if key is not None or (requested == n + 1 and requested != 3):
            out_n = n + 1
            pixels = [px + (255,) for px in pixels]
        if key is not None:
            pixels = [px[:n] + ((0,) if px[:n] == key else (255,)) for px in pixels]
    if requested and requested != out_n:
        pixels = [convert(px, out_n, requested) for px in pixels]
        out_n = requested
    return file_channels, out_n, bytes(v for px in pixels for v in px)


def fnv1a64(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


# --- the fixture set ---------------------------------------------------------

def make_palette(rng, count):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]


def main():
    rng = random.Random(20240611)
    fixtures = []  # (name, image, trns_chunk, png bytes, ref)

    def add(name, img, ref="libpng", trns_chunk=None, **kw):
        fixtures.append((name, img, trns_chunk, encode(img, trns_chunk=trns_chunk, **kw), ref))

    def image(w, h, color_type, style, palette_size=37):
        n = CHANNELS[color_type]
        if color_type == 3:
            pal = make_palette(rng, palette_size)
            samples = [[(v[0] % palette_size,) for v in row] for row in make_samples(w, h, 1, rng, style)]
            return Image(w, h, 3, samples, palette=pal)
        return Image(w, h, color_type, make_samples(w, h, n, rng, style))

    strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED]
    styles = ["smooth", "blocks", "noise"]
    # Every colour type, plain and Adam7, each filter type forced on every
    # row, and all five mixed row by row.
    k = 0
    for color_type in (0, 2, 3, 4, 6):
        for interlace in (0, 1):
            for f in (0, 1, 2, 3, 4, "mix"):
                filters = (0, 1, 2, 3, 4) if f == "mix" else (f,)
                img = image(13, 11, color_type, styles[k % 3])
                add("ct%d_%s_f%s.png" % (color_type, "adam7" if interlace else "plain", f), img,
                    interlace=interlace, filters=filters, level=k % 10, strategy=strategies[k % 5])
                k += 1

    # Transparency.
    img = image(9, 7, 0, "blocks")
    key_grey = img.samples[2][3][0]
    add("trns_grey.png", img, trns_chunk=struct.pack(">H", key_grey), filters=(1,))
    add("trns_grey_adam7.png", img, trns_chunk=struct.pack(">H", key_grey), interlace=1, filters=(4,))
    img = Image(4, 2, 0, [[(255,), (0,), (254,), (255,)], [(1,), (255,), (128,), (255,)]])
    add("trns_grey_00ff.png", img, trns_chunk=struct.pack(">H", 0x00FF))
    img = image(9, 7, 2, "blocks")
    key_rgb = img.samples[4][5]
    add("trns_rgb.png", img, trns_chunk=struct.pack(">HHH", *key_rgb), filters=(2,))
    add("trns_rgb_adam7.png", img, trns_chunk=struct.pack(">HHH", *key_rgb), interlace=1, filters=(3,))
    pal4 = Image(4, 4, 3, [[((x + y) % 4,) for x in range(4)] for y in range(4)],
                 palette=[(10, 20, 30), (40, 50, 60), (70, 80, 90), (100, 110, 120)])
    add("trns_palette_partial.png", pal4, trns_chunk=bytes([0, 128]))
    img = image(10, 6, 3, "noise", palette_size=16)
    add("trns_palette_full.png", img, trns_chunk=bytes(rng.randrange(256) for _ in range(16)), filters=(4,))
    add("trns_palette_full_adam7.png", img, trns_chunk=bytes(rng.randrange(256) for _ in range(16)),
        interlace=1)
    # A tRNS of no entries still makes the palette four channels (libpng ignores it).
    add("trns_palette_empty.png", img, trns_chunk=b"", ref="ours")

    # IDAT split into pieces, with empty IDATs and an ancillary chunk between.
    img = image(12, 9, 6, "smooth")
    z_len = len(compress(filtered_data(img, 0, (4,)), 9, zlib.Z_DEFAULT_STRATEGY))
    add("split_idat_bytes.png", img, filters=(4,), level=9, idat_splits=list(range(1, z_len)))
    add("split_idat_empty.png", img, filters=(4,), level=9, idat_splits=[0, 5, 5, 40])
    # An ancillary chunk between IDATs is skipped (libpng ends the image data there).
    add("split_idat_ancillary_between.png", img, filters=(4,), level=9, idat_splits=[0, 5, 5, 40],
        extra_between=(b"prVt", b"private ancillary data"), ref="ours")
    add("split_idat_adam7.png", img, interlace=1, filters=(1,), idat_splits=[2, 3, 17, 64])

    # Ancillary chunks before the image data, wrong CRCs everywhere.
    img = image(8, 5, 2, "blocks")
    add("ancillary_chunks.png", img, extra_before=[(b"gAMA", struct.pack(">I", 45455)),
                                                   (b"tEXt", b"Comment\0made by generate.py")])
    add("bad_crcs.png", image(8, 5, 6, "smooth"), good_crc=False, filters=(3,))

    # Small images: 1 x 1, and Adam7 at every size up to 17 on a diagonal
    # and an anti-diagonal (passes empty, one pixel wide, partial).
    add("rgb_1x1.png", Image(1, 1, 2, [[(200, 100, 50)]]))
    for w in range(1, 18):
        for h in sorted({w, 18 - w}):
            add("adam7_%dx%d.png" % (w, h), image(w, h, 6, "noise"), interlace=1, filters=(4, 1, 3),
                level=(w + h) % 10)

    # Sizes that the image loader tests use.
    add("rgba_60x45.png", image(60, 45, 6, "smooth"), filters=(4,))
    add("grey_60x45.png", image(60, 45, 0, "blocks"), filters=(1, 2))

    # Rules of our own: palette indices past the palette read zeros.
    img = Image(5, 1, 3, [[(0,), (1,), (2,), (3,), (255,)]], palette=[(1, 2, 3), (4, 5, 6)])
    add("palette_index_past_end.png", img, ref="ours")

    lines = ["# name requested width height fileChannels channels fnv1a64 ref"]
    for name, img, trns_chunk, data, ref in fixtures:
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        for requested in range(5):
            file_channels, channels, out = expected(img, trns_chunk, requested)
            assert len(out) == img.width * img.height * channels
            lines.append("%s %d %d %d %d %d %016x %s" % (name, requested, img.width, img.height,
                                                         file_channels, channels, fnv1a64(out), ref))
    with open(os.path.join(HERE, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")

    # Fuzzing seeds: a spread of the fixtures, and zlib streams of many kinds.
    png_seeds = os.path.join(FUZZ, "png_fuzz")
    zlib_seeds = os.path.join(FUZZ, "inflate_fuzz")
    os.makedirs(png_seeds, exist_ok=True)
    os.makedirs(zlib_seeds, exist_ok=True)
    picks = ["ct0_plain_f0.png", "ct2_adam7_fmix.png", "ct3_plain_f4.png", "ct4_adam7_f3.png",
             "ct6_plain_fmix.png", "trns_grey.png", "trns_rgb_adam7.png", "trns_palette_partial.png",
             "split_idat_ancillary_between.png", "adam7_3x15.png", "rgb_1x1.png"]
    for name, _, _, data, _ in fixtures:
        if name in picks:
            with open(os.path.join(png_seeds, name), "wb") as f:
                f.write(data)
    text = b"".join(b"line %d of a text that repeats with small changes\n" % i for i in range(40))
    noise = bytes(rng.randrange(256) for _ in range(300))
    for i, (level, strategy) in enumerate([(0, 0), (1, 0), (6, 0), (9, 0), (6, zlib.Z_FILTERED),
                                           (6, zlib.Z_HUFFMAN_ONLY), (6, zlib.Z_RLE), (6, zlib.Z_FIXED)]):
        for j, payload in enumerate([text, noise, text[:100] + noise[:50] + text]):
            with open(os.path.join(zlib_seeds, "z_l%d_s%d_%d.zlib" % (level, strategy, j)), "wb") as f:
                f.write(compress(payload, level, strategy))
    print("wrote %d PNG fixtures" % len(fixtures))


if __name__ == "__main__":
    main()

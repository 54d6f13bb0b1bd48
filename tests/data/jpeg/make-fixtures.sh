#!/usr/bin/env bash
# Regenerates the JPEG decoder's test fixtures in this folder with the
# reference encoder and transcoder (Debian libjpeg-turbo-progs: cjpeg,
# jpegtran, djpeg) and writes expected.txt:
#
#   file  width  height  components  fnv1a64-of-pixels  original
#
# The pixels are what the decoder must deliver with its own component count
# (grey: 1 byte per pixel, colour: R, G, B), hashed with 64-bit FNV-1a.
#
# How the expected pixels are made: djpeg's default integer IDCT uses the same
# 13-bit LLM kernel as ours but runs the column pass first and the row pass
# second; ours runs rows first. The intermediate rounding differs, so a direct
# comparison differs by up to 1 in Y/Cb/Cr (up to 3 in R, G, B after colour
# conversion). jpegtran -transpose transposes the coefficients and the
# quantisation tables losslessly, so djpeg's column-first pass on the
# transposed file is our row-first pass: transposing djpeg's output back gives
# exactly our pixels. Chroma replication (-nosmooth) and the colour tables are
# identical and commute with the transpose.
#
# `original` names the baseline file whose pixels a progressive file must
# reproduce exactly ("-" for baseline files).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for tool in cjpeg jpegtran djpeg python3; do
  command -v $tool >/dev/null || { echo "make-fixtures: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f ./*.jpg expected.txt

# Deterministic source pictures: smooth gradients, hard edges and a little
# noise (so every frequency band carries data).
python3 - "$tmp" <<'PY'
import math, random, sys
out = sys.argv[1]
random.seed(7)
W, H = 666, 412
px = bytearray()
for y in range(H):
    for x in range(W):
        r = 128 + 100 * math.sin(x / 37.0) + 20 * math.cos(y / 11.0)
        g = 128 + 90 * math.cos((x + y) / 53.0)
        b = ((x * 255) // W) ^ ((y * 255) // H)
        if 200 < x < 400 and (x // 40 + y // 40) % 2 == 0:
            r, g, b = 250, 30, 30
        if (x - 520) ** 2 + (y - 120) ** 2 < 60 ** 2:
            r, g, b = 20, 200 - y // 4, 240
        n = random.randint(-4, 4)
        px += bytes(max(0, min(255, int(v) + n)) for v in (r, g, b))
def save(name, w, h, x0, y0):
    rows = b''.join(px[((y0 + y) * W + x0) * 3:((y0 + y) * W + x0 + w) * 3] for y in range(h))
    open(f'{out}/{name}.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + rows)
save('666x412', W, H, 0, 0)
save('17x17', 17, 17, 190, 30)
save('1x1', 1, 1, 300, 50)
PY

# Progressive scan scripts with spectral selection and successive
# approximation (several refinement levels, DC non-interleaved and interleaved).
cat > "$tmp/scans-a.txt" <<'S'
0: 0-0, 0, 2; 1: 0-0, 0, 1; 2: 0-0, 0, 1;
0: 1-5, 0, 2; 0: 6-63, 0, 1; 1: 1-63, 0, 1; 2: 1-63, 0, 0;
0: 0-0, 2, 1; 0: 0-0, 1, 0; 1,2: 0-0, 1, 0;
0: 1-5, 2, 1; 0: 1-5, 1, 0; 0: 6-63, 1, 0; 1: 1-63, 1, 0;
S
cat > "$tmp/scans-b.txt" <<'S'
0,1,2: 0-0, 0, 1;
0: 1-2, 0, 3; 0: 3-63, 0, 2; 2: 1-63, 0, 0; 1: 1-63, 0, 0;
0: 1-2, 3, 2; 0: 1-2, 2, 1; 0: 1-2, 1, 0; 0: 3-63, 2, 1; 0: 3-63, 1, 0;
0,1,2: 0-0, 1, 0;
S
cat > "$tmp/scans-grey.txt" <<'S'
0: 0-0, 0, 1; 0: 1-9, 0, 2; 0: 10-63, 0, 1;
0: 1-9, 2, 1; 0: 0-0, 1, 0; 0: 10-63, 1, 0; 0: 1-9, 1, 0;
S

sampling_args() {
  case $1 in
    grey) echo "-grayscale" ;;
    444) echo "-sample 1x1" ;;
    422) echo "-sample 2x1" ;;
    440) echo "-sample 1x2" ;;
    420) echo "-sample 2x2" ;;
  esac
}
scans_for() {
  case $1 in grey) echo "$tmp/scans-grey.txt" ;; 444|440) echo "$tmp/scans-a.txt" ;; *) echo "$tmp/scans-b.txt" ;; esac
}

encode() {  # name sampling size cjpeg-options...
  local name=$1 s=$2 size=$3; shift 3
  # shellcheck disable=SC2046
  cjpeg $(sampling_args "$s") "$@" "$tmp/$size.ppm" > "$name.jpg" 2> "$tmp/cjpeg.log" || { cat "$tmp/cjpeg.log" >&2; exit 1; }
  echo "$name.jpg -" >> "$tmp/list"
}
progressive() {  # name original jpegtran-options...
  local name=$1 original=$2; shift 2
  jpegtran "$@" "$original.jpg" > "$name.jpg"
  echo "$name.jpg $original.jpg" >> "$tmp/list"
}

: > "$tmp/list"
for s in grey 444 422 440 420; do
  for size in 1x1 17x17; do
    b=${s}_${size}
    encode "$b" $s $size -quality 85                              # standard tables
    encode "${b}_opt_rst" $s $size -quality 85 -optimize -restart 1B   # optimised tables, restart every MCU
    encode "${b}_q16" $s $size -quality 4                          # 16-bit quantisation tables
    progressive "${b}_prog" "$b" -progressive                      # default script (with refinement scans)
    progressive "${b}_opt_rst_prog" "${b}_opt_rst" -scans "$(scans_for $s)" -restart 1B -optimize
    progressive "${b}_q16_prog" "${b}_q16" -scans "$(scans_for $s)"
  done
done
encode grey_666x412 grey 666x412 -quality 75
encode 444_666x412 444 666x412 -quality 75 -restart 2
encode 422_666x412 422 666x412 -quality 75 -optimize
encode 440_666x412 440 666x412 -quality 75
encode 420_666x412 420 666x412 -quality 75 -optimize -restart 5B
progressive grey_666x412_prog grey_666x412 -progressive
progressive 444_666x412_prog 444_666x412 -scans "$tmp/scans-a.txt" -restart 3B
progressive 422_666x412_prog 422_666x412 -progressive
progressive 440_666x412_prog 440_666x412 -scans "$tmp/scans-a.txt"
progressive 420_666x412_prog 420_666x412 -scans "$tmp/scans-b.txt"

# Arithmetic coding is refused (sequential SOF9 and progressive SOF10).
cjpeg -arithmetic -quality 85 "$tmp/17x17.ppm" > arith_17x17.jpg
jpegtran -arithmetic -progressive 444_17x17.jpg > arith_prog_17x17.jpg

python3 - "$tmp" <<'PY'
import subprocess, sys
tmp = sys.argv[1]
def pnm(data):
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace(): i += 1
        j = i
        while not data[j:j + 1].isspace(): j += 1
        fields.append(data[i:j]); i = j
    w, h = int(fields[1]), int(fields[2])
    c = 1 if fields[0] == b'P5' else 3
    return w, h, c, data[i + 1:i + 1 + w * h * c]
def fnv(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
def dqt_has_16bit(path):
    d = open(path, 'rb').read()
    i = 2
    while i + 4 <= len(d):
        if d[i] != 0xFF: return False
        m, n = d[i + 1], (d[i + 2] << 8) | d[i + 3]
        if m == 0xDB and d[i + 4] >> 4: return True
        if m == 0xDA: return False
        i += 2 + n
    return False
lines = []
for entry in open(f'{tmp}/list'):
    name, original = entry.split()
    if '_q16' in name and not dqt_has_16bit(name):
        sys.exit(f'make-fixtures: {name} has no 16-bit quantisation table')
    t = subprocess.run(f'jpegtran -transpose {name} | djpeg -nosmooth -pnm', shell=True,
                       check=True, capture_output=True).stdout
    h, w, c, px = pnm(t)          # the transposed image is h wide and w high
    back = bytearray(len(px))
    for y in range(h):
        for x in range(w):
            back[(y * w + x) * c:(y * w + x) * c + c] = px[(x * h + y) * c:(x * h + y) * c + c]
    lines.append(f'{name} {w} {h} {c} {fnv(back):016x} {original}')
open('expected.txt', 'w').write('\n'.join(lines) + '\n')
PY
echo "make-fixtures: $(wc -l < expected.txt) fixtures, $(du -cb ./*.jpg | tail -1 | cut -f1) bytes"

#!/usr/bin/python3
"""Generates the editor's nine embedded files into this folder.

    /usr/bin/python3 assets/tarvisen/generate.py        (Debian: python3-pil, python3-fonttools,
                                                          fonts-dejavu-core)

The outputs are committed; the build only embeds them and never runs this.
Everything is drawn procedurally from a fixed seed, so a rerun with the same
Pillow and fontTools gives the same files.

  hint.ttf              text of the parameter hints (DejaVu Sans subset)
  label.ttf             the title label (DejaVu Sans Condensed Bold subset)
  diffuse_color.jpg     666 x 412 baseline JPEG, 3 components, no chroma subsampling
  diffuse_alpha.png     666 x 412 RGBA, the grey in every channel: emission
  material_color.jpg    666 x 412 baseline JPEG: red roughness, green metalness, blue specular
  material_alpha.png    666 x 412 RGBA, the grey in every channel: physical blend
  depth.png             666 x 412 8-bit RGB grey: height (brighter is nearer)
  skybox.jpg            1024 x 640 baseline JPEG: the environment that metal reflects
  logo.png              60 x 45 RGBA: the maker's mark
  LICENSE-fonts.txt     the DejaVu fonts' licence (Bitstream Vera and public domain)

The skin follows the editor's widget places (window pixels, max exclusive):
sliders, knobs, switch, scope, puzzle, hints, logo and title label sit in
recesses or on plates drawn here, and the controls carry engraved names.
"""

import io
import math
import os
import random
import shutil

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = "/usr/share/fonts/truetype/dejavu"
W, H = 666, 412

# Widget places of the editor, (xmin, ymin, xmax, ymax).
LEAD_SLIDER = (79, 120, 103, 229)
OUTPUT_SLIDER = (564, 120, 588, 229)
SUB_SLIDERS = [(227, 286, 251, 361), (287, 286, 311, 361), (357, 286, 381, 361), (417, 286, 441, 361)]
SWITCH = (544, 261, 566, 291)
SCOPE = (164, 99, 500, 218)
LOGO = (48, 18, 108, 63)
PUZZLE = (38, 347, 142, 404)
DRYWET_KNOB = (545, 321, 606, 382)
LOWCUT_KNOB = (61, 256, 122, 317)
HINTS = [(104, 147, 140, 169), (589, 147, 625, 169), (222, 256, 258, 278), (282, 256, 318, 278),
         (352, 256, 388, 278), (412, 256, 448, 278), (576, 294, 616, 316), (71, 312, 111, 334)]
TITLE = (498, 47, 617, 59)

# Panel heights (grey levels of the depth image).
PANEL_DEPTH = 168
EDGE_DEPTH = 120


def grow(box, d):
    return (box[0] - d, box[1] - d, box[2] + d, box[3] + d)


def centre(box):
    return ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)


# ---------------------------------------------------------------------------
# Fonts


def make_font(source, codepoints, family, out_name):
    font = TTFont(source, recalcTimestamp=False)   # reruns give the same bytes
    options = subset.Options()
    options.hinting = False            # the rasteriser ignores hinting
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["MATH", "FFTM"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codepoints)
    subsetter.subset(font)
    # A modified font gets a name of its own (the licence asks for it).
    style = "Bold" if "Bold" in source else "Book"
    names = {1: family, 2: style, 3: family + " " + style + " (subset of DejaVu)",
             4: family + " " + style, 6: (family + "-" + style).replace(" ", ""), 16: family, 17: style}
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    buffer = io.BytesIO()
    font.save(buffer)
    with open(os.path.join(HERE, out_name), "wb") as f:
        f.write(buffer.getvalue())


def make_fonts():
    hint_codepoints = list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + [
        0x2013, 0x2014, 0x2026, 0x2212, 0x221E, 0xFFFD]
    make_font(os.path.join(DEJAVU, "DejaVuSans.ttf"), hint_codepoints, "Tarvisen Hint", "hint.ttf")
    label_codepoints = list(range(0x20, 0x60))   # space, digits, punctuation, capitals
    make_font(os.path.join(DEJAVU, "DejaVuSansCondensed-Bold.ttf"), label_codepoints,
              "Tarvisen Label", "label.ttf")
    # The fonts' licence travels with them.
    shutil.copyfile("/usr/share/doc/fonts-dejavu-core/copyright", os.path.join(HERE, "LICENSE-fonts.txt"))


# ---------------------------------------------------------------------------
# Helpers for the skin


def noise_image(rng, size, amplitude, mean=128):
    """A grey image of uniform noise around `mean` with the given half range."""
    w, h = size
    data = bytes(max(0, min(255, mean + rng.randint(-amplitude, amplitude))) for _ in range(w * h))
    return Image.frombytes("L", size, data)


def brushed(rng, size, amplitude):
    """Horizontal streaks: noise stretched along x, plus a little fine grain."""
    w, h = size
    coarse = noise_image(rng, (max(1, w // 24), h), amplitude).resize((w, h), Image.BICUBIC)
    fine = noise_image(rng, (w, h), amplitude // 3)
    return ImageChops.add(coarse, fine, scale=1.0, offset=-128)


def rounded(draw, box, radius, fill):
    draw.rounded_rectangle((box[0], box[1], box[2] - 1, box[3] - 1), radius=radius, fill=fill)


def bevel_recess(depth, box, floor, radius=3, steps=4, top=PANEL_DEPTH):
    """A recess whose walls slope over `steps` pixels from the panel to `floor`."""
    d = ImageDraw.Draw(depth)
    for i in range(steps + 1):
        t = i / steps
        level = round(top + (floor - top) * t)
        rounded(d, grow(box, steps - i), max(0, radius + steps - i), level)


def bevel_plate(depth, box, height, radius=3, steps=3, base=PANEL_DEPTH):
    d = ImageDraw.Draw(depth)
    for i in range(steps + 1):
        t = i / steps
        rounded(d, grow(box, steps - i), radius + steps - i, round(base + (height - base) * t))


def disc(draw, c, r, fill):
    draw.ellipse((c[0] - r, c[1] - r, c[0] + r, c[1] + r), fill=fill)


def engrave(colour, depth, text, xy, size, ink=(92, 80, 66), drop=22, anchor="mm"):
    """Engraved text: darker colour and a shallow cut in the depth."""
    font = ImageFont.truetype(os.path.join(DEJAVU, "DejaVuSansCondensed-Bold.ttf"), size)
    ImageDraw.Draw(colour).text(xy, text, font=font, fill=ink, anchor=anchor)
    mask = Image.new("L", depth.size, 0)
    ImageDraw.Draw(mask).text(xy, text, font=font, fill=255, anchor=anchor)
    lowered = depth.point(lambda v: max(0, v - drop))
    depth.paste(lowered, (0, 0), mask)


def screw(colour, depth, material, c):
    dc, dd, dm = ImageDraw.Draw(colour), ImageDraw.Draw(depth), ImageDraw.Draw(material)
    disc(dc, c, 5.5, (150, 146, 140))
    disc(dd, c, 5.5, PANEL_DEPTH + 10)
    disc(dd, c, 4.5, PANEL_DEPTH + 18)
    disc(dm, c, 5.5, (70, 230, 150))
    x, y = c
    dd.line((x - 3.5, y - 3.5, x + 3.5, y + 3.5), fill=PANEL_DEPTH, width=2)
    dc.line((x - 3.5, y - 3.5, x + 3.5, y + 3.5), fill=(70, 66, 62), width=2)


def knob_scale(colour, depth, box, ticks):
    """Tick marks around a knob from -135 to +135 degrees (0 up, clockwise)."""
    cx, cy = (box[0] + box[2] - 1) / 2.0, (box[1] + box[3] - 1) / 2.0
    half = (box[2] - box[0]) / 2.0
    dc, dd = ImageDraw.Draw(colour), ImageDraw.Draw(depth)
    for i in range(ticks):
        a = math.radians(-135 + 270 * i / (ticks - 1))
        r0, r1 = half + 5, half + (9 if i in (0, ticks - 1) else 7)
        p0 = (cx + math.sin(a) * r0, cy - math.cos(a) * r0)
        p1 = (cx + math.sin(a) * r1, cy - math.cos(a) * r1)
        dc.line(p0 + p1, fill=(96, 84, 70), width=2)
        dd.line(p0 + p1, fill=PANEL_DEPTH - 20, width=2)


def slider_scale(colour, depth, box, ticks):
    dc, dd = ImageDraw.Draw(colour), ImageDraw.Draw(depth)
    for i in range(ticks):
        y = box[1] + 6 + (box[3] - box[1] - 13) * i / (ticks - 1)
        long = i % (ticks // 2) == 0 if ticks > 2 else True
        for x0, x1 in ((box[0] - 10, box[0] - (4 if long else 6)), (box[2] + (3 if long else 5), box[2] + 9)):
            dc.line((x0, y, x1, y), fill=(104, 92, 78), width=1)
            dd.line((x0, y, x1, y), fill=PANEL_DEPTH - 16, width=1)


# ---------------------------------------------------------------------------
# The skin


def make_skin(rng):
    # Colour: warm brushed aluminium with darker recesses.
    grain = brushed(rng, (W, H), 18)
    base = Image.merge("RGB", [grain.point(lambda v, o=o: max(0, min(255, v + o))) for o in (62, 50, 34)])
    colour = base.copy()
    depth = Image.new("L", (W, H), PANEL_DEPTH)
    material = Image.merge("RGB", [Image.new("L", (W, H), v) for v in (120, 150, 110)])
    rough = noise_image(rng, (W // 4, H // 4), 14).resize((W, H), Image.BILINEAR)
    material = Image.merge("RGB", [ImageChops.add(rough, Image.new("L", (W, H), 120), offset=-128),
                                   material.getchannel(1), material.getchannel(2)])
    emission = Image.new("L", (W, H), 0)
    blend = Image.new("L", (W, H), 255)

    dc, dd, dm = ImageDraw.Draw(colour), ImageDraw.Draw(depth), ImageDraw.Draw(material)
    de, db = ImageDraw.Draw(emission), ImageDraw.Draw(blend)

    # Outer bevel of the panel.
    for i in range(8):
        level = round(EDGE_DEPTH + (PANEL_DEPTH - EDGE_DEPTH) * i / 7)
        rounded(dd, (i, i, W - i, H - i), 10, level)
    dc.rounded_rectangle((0, 0, W - 1, H - 1), radius=10, outline=(70, 62, 52), width=2)

    # A darker band behind the lower controls.
    band = (20, 236, W - 20, H - 12)
    bevel_recess(depth, band, PANEL_DEPTH - 28, radius=8, steps=5)
    tint = Image.new("RGB", (W, H), (0, 0, 0))
    mask = Image.new("L", (W, H), 0)
    rounded(ImageDraw.Draw(mask), band, 8, 60)
    colour.paste(tint, (0, 0), mask)
    rounded(dm, band, 8, (150, 60, 90))
    floor = PANEL_DEPTH - 28

    # Scope: a deep bezel with a dark, faintly glowing glass.
    bezel = grow(SCOPE, 7)
    bevel_plate(depth, bezel, PANEL_DEPTH + 14, radius=6)
    rounded(dc, bezel, 6, (118, 110, 100))
    rounded(dm, bezel, 6, (80, 200, 160))
    bevel_recess(depth, SCOPE, 56, radius=3, steps=5, top=PANEL_DEPTH + 14)
    rounded(dc, SCOPE, 3, (22, 34, 32))
    rounded(dm, SCOPE, 3, (40, 0, 210))
    rounded(de, SCOPE, 3, 26)
    rounded(db, SCOPE, 3, 200)
    for gx in range(1, 8):
        x = SCOPE[0] + gx * (SCOPE[2] - SCOPE[0]) / 8
        dc.line((x, SCOPE[1] + 3, x, SCOPE[3] - 4), fill=(34, 52, 48))
    for gy in range(1, 4):
        y = SCOPE[1] + gy * (SCOPE[3] - SCOPE[1]) / 4
        dc.line((SCOPE[0] + 3, y, SCOPE[2] - 4, y), fill=(34, 52, 48))

    # Sliders: recessed slots with scales beside them.
    for box in [LEAD_SLIDER, OUTPUT_SLIDER] + SUB_SLIDERS:
        top = PANEL_DEPTH if box in (LEAD_SLIDER, OUTPUT_SLIDER) else floor
        slot = grow(box, 3)
        bevel_recess(depth, slot, top - 60, radius=4, steps=4, top=top)
        rounded(dc, slot, 4, (58, 50, 42))
        rounded(dm, slot, 4, (200, 20, 40))
        slider_scale(colour, depth, box, 11 if box[3] - box[1] > 100 else 9)

    # Parameter hints: shallow windows where the read-outs rise.
    for box in HINTS:
        top = PANEL_DEPTH if box[1] < 200 else floor
        bevel_recess(depth, box, top - 40, radius=3, steps=3, top=top)
        rounded(dc, box, 3, (72, 62, 50))
        rounded(dm, box, 3, (155, 240, 69))

    # Knobs: dished wells with scales.
    for box, ticks in ((DRYWET_KNOB, 11), (LOWCUT_KNOB, 11)):
        c = ((box[0] + box[2] - 1) / 2.0, (box[1] + box[3] - 1) / 2.0)
        half = (box[2] - box[0]) / 2.0
        for i in range(6):
            disc(dd, c, half + 3 - i, round(floor - 8 * i))
        disc(dc, c, half + 3, (66, 58, 48))
        disc(dc, c, half - 3, (86, 76, 64))
        disc(dm, c, half + 3, (170, 40, 60))
        knob_scale(colour, depth, box, ticks)

    # On/off switch: a square well.
    well = grow(SWITCH, 4)
    bevel_recess(depth, well, 30, radius=3, steps=4, top=floor)
    rounded(dc, well, 3, (40, 34, 28))
    rounded(dm, well, 3, (210, 0, 30))

    # Puzzle: a dark tray.
    bevel_recess(depth, PUZZLE, 40, radius=5, steps=4, top=floor)
    rounded(dc, PUZZLE, 5, (48, 42, 36))
    rounded(dm, PUZZLE, 5, (220, 0, 20))

    # Logo plaque and title plate.
    plaque = grow(LOGO, 4)
    bevel_plate(depth, plaque, PANEL_DEPTH + 20, radius=5)
    rounded(dc, plaque, 5, (58, 54, 50))
    rounded(dm, plaque, 5, (60, 30, 200))
    plate = grow(TITLE, 7)
    bevel_plate(depth, plate, PANEL_DEPTH + 12, radius=4)
    rounded(dc, plate, 4, (52, 48, 44))
    rounded(dm, plate, 4, (90, 200, 180))

    # Screws in the corners.
    for c in ((16, 16), (W - 17, 16), (16, H - 17), (W - 17, H - 17)):
        screw(colour, depth, material, c)

    # Engraved names.
    engrave(colour, depth, "TARVISEN", (333, 42), 22, ink=(86, 74, 60), drop=26)
    engrave(colour, depth, "PITCH-TRACKED SUB OCTAVES", (333, 64), 9, ink=(100, 88, 72), drop=18)
    engrave(colour, depth, "LEAD", centre(LEAD_SLIDER)[0:1] + (105,), 10)
    engrave(colour, depth, "OUTPUT", centre(OUTPUT_SLIDER)[0:1] + (105,), 10)
    engrave(colour, depth, "SUB VOICES", (334, 247), 10, ink=(64, 54, 42), drop=18)
    for box, name in zip(SUB_SLIDERS, ("OCT II", "5TH II", "OCT I", "5TH I")):
        engrave(colour, depth, name, (centre(box)[0], 374), 9, ink=(64, 54, 42), drop=18)
    engrave(colour, depth, "LOW CUT", (centre(LOWCUT_KNOB)[0], 244), 10, ink=(64, 54, 42), drop=18)
    engrave(colour, depth, "DRY/WET", (centre(DRYWET_KNOB)[0], 395), 10, ink=(64, 54, 42), drop=18)
    engrave(colour, depth, "PLACEBO", (centre(SWITCH)[0], 250), 9, ink=(64, 54, 42), drop=18)

    # Soften the depth a little so that the bevels light smoothly.
    depth = depth.filter(ImageFilter.BoxBlur(0.6))
    return colour, depth, material, emission, blend


def grey_rgba(grey):
    return Image.merge("RGBA", [grey, grey, grey, grey])


def save_jpeg(image, name, quality, subsampling):
    image.save(os.path.join(HERE, name), "JPEG", quality=quality, subsampling=subsampling,
               optimize=True, progressive=False)


def save_png(image, name):
    image.save(os.path.join(HERE, name), "PNG", optimize=True)


# ---------------------------------------------------------------------------
# Skybox: a warm studio with soft boxes, seen by brushed metal.


def make_skybox(rng):
    sw, sh = 1024, 640
    sky = Image.new("RGB", (sw, sh))
    d = ImageDraw.Draw(sky)
    for y in range(sh):
        t = y / (sh - 1)
        if t < 0.55:
            k = t / 0.55
            c = (round(196 - 90 * k), round(186 - 88 * k), round(172 - 86 * k))
        else:
            k = (t - 0.55) / 0.45
            c = (round(106 - 70 * k), round(98 - 66 * k), round(86 - 60 * k))
        d.line((0, y, sw, y), fill=c)
    lights = Image.new("RGB", (sw, sh), (0, 0, 0))
    dl = ImageDraw.Draw(lights)
    for box, c in (((120, 60, 360, 150), (255, 240, 220)), ((620, 40, 900, 120), (240, 236, 230)),
                   ((440, 220, 560, 260), (200, 180, 150)), ((60, 300, 240, 340), (120, 110, 96))):
        dl.rounded_rectangle(box, radius=16, fill=c)
    lights = lights.filter(ImageFilter.GaussianBlur(12))
    sky = ImageChops.add(sky, lights)
    grain = noise_image(rng, (sw, sh), 10)
    sky = Image.merge("RGB", [ImageChops.add(ch, grain, offset=-128) for ch in sky.split()])
    return sky.filter(ImageFilter.GaussianBlur(0.7))


# ---------------------------------------------------------------------------
# Logo: the maker's mark, a ring with a tail and a bar, on a transparent field.


def make_logo():
    scale = 4
    lw, lh = 60 * scale, 45 * scale
    shape = Image.new("L", (lw, lh), 0)
    d = ImageDraw.Draw(shape)
    cx, cy, r = 22 * scale, 22.5 * scale, 17 * scale
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    r2 = 10.5 * scale
    d.ellipse((cx - r2, cy - r2, cx + r2, cy + r2), fill=0)
    d.polygon([(cx + 4 * scale, cy + 6 * scale), (cx + 10 * scale, cy + 2 * scale),
               (cx + 22 * scale, cy + 18 * scale), (cx + 16 * scale, cy + 21 * scale)], fill=255)
    d.rectangle((44 * scale, 8 * scale, 50 * scale, 37 * scale), fill=255)
    d.ellipse((52 * scale, 31 * scale, 58 * scale, 37 * scale), fill=255)
    alpha = shape.resize((60, 45), Image.LANCZOS)
    # A vertical gradient from pale gold to copper.
    grad = Image.new("RGB", (60, 45))
    gd = ImageDraw.Draw(grad)
    for y in range(45):
        t = y / 44
        gd.line((0, y, 59, y), fill=(round(246 - 40 * t), round(214 - 90 * t), round(150 - 90 * t)))
    return Image.merge("RGBA", list(grad.split()) + [alpha])


def main():
    rng = random.Random(0x7A5)
    make_fonts()
    colour, depth, material, emission, blend = make_skin(rng)
    save_jpeg(colour, "diffuse_color.jpg", 95, 0)
    save_png(grey_rgba(emission), "diffuse_alpha.png")
    save_jpeg(material, "material_color.jpg", 85, 0)
    save_png(grey_rgba(blend), "material_alpha.png")
    save_png(Image.merge("RGB", [depth, depth, depth]), "depth.png")
    save_jpeg(make_skybox(rng), "skybox.jpg", 88, 2)
    save_png(make_logo(), "logo.png")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Reads picture files with decoders that are not ours and compares them with what they should hold.

  check_image.py bmp FILE EXPECTED WIDTH HEIGHT BITS
  check_image.py jpeg FILE EXPECTED WIDTH HEIGHT MIN_PSNR
  check_image.py jpeg-quant FILE VALUE
  check_image.py jpeg-oracle FILE BMP QUALITY
  check_image.py png FILE EXPECTED WIDTH HEIGHT [MIN_DATA_CHUNKS]
  check_image.py jpeg-restarts FILE REFERENCE RESTARTS

EXPECTED holds the picture's colours as top-down rows of red, green and blue bytes. Exits 0 when
every check holds; otherwise prints what differed and exits 1.
"""

import math
import subprocess
import sys

from PIL import Image

CONVERT = "/usr/bin/convert"
DJPEG = "/usr/bin/djpeg"
CJPEG = "/usr/bin/cjpeg"
PNGCHECK = "/usr/bin/pngcheck"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def pillow_rgb(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGB").tobytes()


def magick_rgb(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def parse_ppm(data):
    # P6, width, height, maxval, each after blanks, then one blank and the samples.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit P6 file")
    return (int(fields[1]), int(fields[2])), data[at + 1:]


def djpeg_rgb(path):
    out = subprocess.run([DJPEG, "-pnm", path], check=True, capture_output=True).stdout
    return parse_ppm(out)


def first_difference(got, want, width, tolerance=0):
    for i, (g, w) in enumerate(zip(got, want)):
        if abs(g - w) > tolerance:
            pixel = i // 3
            return f"pixel ({pixel % width}, {pixel // width}) channel {i % 3}: {g}, want {w}"
    return None


def five_bit(value):
    # Readers widen 5-bit channels each in their own way; any of them rounds back to the 5 bits.
    return (value * 31 + 127) // 255


EXPAND5 = [0] + [8 * (v + 1) for v in range(1, 31)] + [255]


def check_bmp(path, expected, width, height, bits):
    size, pillow = pillow_rgb(path)
    check(size == (width, height), f"Pillow size {size}, want {(width, height)}")
    readers = [("Pillow", pillow), ("ImageMagick", magick_rgb(path))]
    for name, got in readers:
        check(len(got) == len(expected), f"{name}: {len(got)} bytes, want {len(expected)}")
        if bits == 16:
            got = bytes(EXPAND5[five_bit(v)] for v in got)
        diff = first_difference(got, expected, width)
        check(diff is None, f"{name}: {diff}")


def jpeg_segments(data):
    """The marker segments before the scan, as (marker, payload)."""
    check(data[:2] == b"\xff\xd8", "no SOI at the start")
    at, segments = 2, []
    while at + 4 <= len(data) and data[at] == 0xFF:
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        segments.append((marker, data[at + 4:at + 2 + length]))
        if marker == 0xDA:
            break
        at += 2 + length
    check(data[-2:] == b"\xff\xd9", "no EOI at the end")
    return segments


def psnr(got, want):
    mse = sum((g - w) ** 2 for g, w in zip(got, want)) / len(want)
    return math.inf if mse == 0 else 10 * math.log10(255 * 255 / mse)


def check_jpeg(path, expected, width, height, min_psnr):
    with open(path, "rb") as f:
        data = f.read()
    segments = jpeg_segments(data)
    markers = [m for m, _ in segments]
    frames = [m for m in markers if 0xC0 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC)]
    check(frames == [0xC0], f"frame markers {[hex(m) for m in frames]}, want one baseline SOF0")
    check(0xDD not in markers, "restart interval present")
    app0 = [p for m, p in segments if m == 0xE0]
    check(len(app0) == 1 and app0[0][:5] == b"JFIF\0", "no JFIF APP0 segment")
    if app0:
        jfif = app0[0]
        check(jfif[5:7] == b"\x01\x01", f"JFIF version {jfif[5]}.{jfif[6]:02d}, want 1.01")
        check(jfif[7:12] == b"\x00\x00\x01\x00\x01", "JFIF density not 1:1 without unit")
    for m, p in segments:
        if m == 0xDB:
            check(p[0] >> 4 == 0, "a quantisation table is not 8-bit")

    with Image.open(path) as image:
        check(image.format == "JPEG", f"Pillow reads {image.format}")
        check(image.size == (width, height), f"Pillow size {image.size}")
        sampling = [(layer[1], layer[2]) for layer in image.layer]
        check(sampling == [(2, 2), (1, 1), (1, 1)], f"sampling {sampling}, want 2x2 1x1 1x1")
        check("progressive" not in image.info, "progressive")

    (_, pillow), (djpeg_size, djpeg) = pillow_rgb(path), djpeg_rgb(path)
    check(djpeg_size == (width, height), f"djpeg size {djpeg_size}")
    for name, got in [("Pillow", pillow), ("djpeg", djpeg)]:
        check(len(got) == len(expected), f"{name}: {len(got)} bytes, want {len(expected)}")
        quality = psnr(got, expected)
        check(quality >= min_psnr, f"{name}: PSNR {quality:.2f} dB, want at least {min_psnr}")


def check_jpeg_quant(path, value):
    with Image.open(path) as image:
        tables = image.quantization
    check(len(tables) == 2, f"{len(tables)} quantisation tables, want 2")
    for index, table in tables.items():
        check(set(table) == {value}, f"table {index} holds {sorted(set(table))}, want {value}")


def check_jpeg_oracle(path, bmp, quality):
    ours = open(path, "rb").read()
    theirs = subprocess.run([CJPEG, "-quality", str(quality), "-baseline", bmp], check=True,
                            capture_output=True).stdout
    check(ours == theirs, f"{len(ours)} bytes differ from cjpeg's {len(theirs)}")


def png_chunks(data):
    """The chunks after the signature, as (type, payload)."""
    at, chunks = 8, []
    while at + 8 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    return chunks


def check_png(path, expected, width, height, min_data_chunks):
    data = open(path, "rb").read()
    types = [t for t, _ in png_chunks(data)]
    check(types[-1:] == [b"IEND"], f"chunks end in {types[-1:]}, want IEND")
    check(all(t in (b"IHDR", b"IDAT", b"IEND") for t in types), f"chunks {set(types)}")
    check(types.count(b"IDAT") >= min_data_chunks,
          f"{types.count(b'IDAT')} IDAT chunks, want at least {min_data_chunks}")
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature")
    check(data[12:16] == b"IHDR", "IHDR is not the first chunk")
    ihdr = data[16:29]
    check(ihdr[8:13] == bytes([8, 2, 0, 0, 0]),
          f"depth, colour type, methods, interlace {list(ihdr[8:13])}, want 8 2 0 0 0")
    checked = subprocess.run([PNGCHECK, "-v", path], capture_output=True, text=True)
    check(checked.returncode == 0, f"pngcheck: {checked.stdout}{checked.stderr}")
    with Image.open(path) as image:
        check(image.format == "PNG", f"Pillow reads {image.format}")
        check(image.mode == "RGB", f"Pillow mode {image.mode}, want RGB")
        check(image.size == (width, height), f"Pillow size {image.size}, want {(width, height)}")
        got = image.tobytes()
    check(len(got) == len(expected), f"Pillow: {len(got)} bytes, want {len(expected)}")
    diff = first_difference(got, expected, width)
    check(diff is None, f"Pillow: {diff}")


def check_jpeg_restarts(path, reference, restarts):
    """FILE decodes to exactly REFERENCE's pixels, by djpeg and by Pillow, and its scan holds
    RESTARTS restart markers in their cycle, under a restart interval when there are any."""
    data = open(path, "rb").read()
    segments = jpeg_segments(data)
    intervals = [p for m, p in segments if m == 0xDD]
    check(len(intervals) == (1 if restarts else 0), f"{len(intervals)} restart intervals")
    scan = data.index(b"\xff\xda")
    scan += 2 + int.from_bytes(data[scan + 2:scan + 4], "big")
    found = [data[i + 1] for i in range(scan, len(data) - 1)
             if data[i] == 0xFF and 0xD0 <= data[i + 1] <= 0xD7]
    check(found == [0xD0 + k % 8 for k in range(restarts)],
          f"restart markers {[hex(m) for m in found]}, want {restarts} in their cycle")
    want_size, want = djpeg_rgb(reference)
    for name, (size, got) in [("djpeg", djpeg_rgb(path)), ("Pillow", pillow_rgb(path))]:
        check(size == want_size, f"{name} size {size}, want {want_size}")
        diff = first_difference(got, want, want_size[0])
        check(diff is None and len(got) == len(want), f"{name}: {diff or 'length differs'}")


def main(args):
    mode = args[0]
    if mode == "bmp":
        check_bmp(args[1], open(args[2], "rb").read(), int(args[3]), int(args[4]), int(args[5]))
    elif mode == "jpeg":
        check_jpeg(args[1], open(args[2], "rb").read(), int(args[3]), int(args[4]),
                   float(args[5]))
    elif mode == "jpeg-quant":
        check_jpeg_quant(args[1], int(args[2]))
    elif mode == "jpeg-oracle":
        check_jpeg_oracle(args[1], args[2], int(args[3]))
    elif mode == "png":
        check_png(args[1], open(args[2], "rb").read(), int(args[3]), int(args[4]),
                  int(args[5]) if len(args) > 5 else 1)
    elif mode == "jpeg-restarts":
        check_jpeg_restarts(args[1], args[2], int(args[3]))
    else:
        sys.exit(f"unknown mode {mode}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1:])

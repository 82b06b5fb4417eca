#!/usr/bin/env python3
"""Writes small valid image files as seed corpora for the image-reader fuzz
targets: make_seeds.py <dir> makes <dir>/tga, bmp, png, dds and pvr."""

import os
import struct
import sys
import zlib


def tga(width, height, depth, rle=False, descriptor=0x20, image_id=b""):
    bpp = depth // 8
    pixels = bytes((i * 37) & 0xFF for i in range(width * height * bpp))
    if rle:
        body = b""
        pos = 0
        total = width * height
        # Alternate run packets and raw packets.
        while pos < total:
            n = min(3, total - pos)
            if (pos // 3) % 2 == 0:
                body += bytes([0x80 | (n - 1)]) + pixels[pos * bpp:(pos + 1) * bpp]
            else:
                body += bytes([n - 1]) + pixels[pos * bpp:(pos + n) * bpp]
            pos += n
    else:
        body = pixels
    header = struct.pack("<BBBHHBHHHHBB", len(image_id), 0, 10 if rle else 2, 0, 0, 0, 0, 0,
                         width, height, depth, descriptor)
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    return header + image_id + body + footer


def bmp(width, height, bits, compression=0, words=(), data=None):
    pitch = ((width * bits + 7) // 8 + 3) & ~3
    if data is None:
        data = bytes((i * 11) & 0xFF for i in range(pitch * height))
    extra = b"".join(struct.pack("<I", w) for w in words)
    offset = 54 + len(extra)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835,
                       0, 0)
    return header + info + extra + data


def png_chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(
        ">I", zlib.crc32(kind + payload) & 0xFFFFFFFF)


def png(width, height, color_type, depth=8, palette=None, trns=None, interlace=0):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    row_bytes = (width * channels * depth + 7) // 8
    raw = b""
    for y in range(height):
        raw += bytes([y % 5]) + bytes(((x + y) * 29) & 0xFF for x in range(row_bytes))
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace))
    if palette:
        out += png_chunk(b"PLTE", palette)
    if trns:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(raw))
    out += png_chunk(b"IEND", b"")
    return out


def dds(width, height, fourcc=b"DXT1", mips=0, rgb_masks=None, bits=0, caps2=0, faces=1, data_size=None):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if mips else 0)
    caps = 0x1000 | (0x400008 if mips else 0)
    if rgb_masks:
        pf_flags = 0x40 | (0x1 if rgb_masks[3] else 0)
        code = b"\0\0\0\0"
        masks = rgb_masks
    else:
        pf_flags = 0x4
        code = fourcc
        masks = (0, 0, 0, 0)
    header = struct.pack("<7I", 124, flags, height, width, 0, 0, mips)
    header += b"\0" * 44
    header += struct.pack("<II", 32, pf_flags) + code + struct.pack("<5I", bits, *masks)
    header += struct.pack("<4I", caps, caps2, 0, 0) + b"\0" * 4
    size = data_size if data_size is not None else 256 * faces
    return b"DDS " + header + bytes((i * 7) & 0xFF for i in range(size))


def pvr(width, height, pixel_type, data_size, mips=0, flags=0, surfaces=1, btex=False, faces=1):
    if mips:
        flags |= 0x100
    header = struct.pack("<6I", 52, height, width, mips, flags | pixel_type, data_size)
    header += struct.pack("<5I", 0, 0, 0, 0, 0) + b"PVR!" + struct.pack("<I", surfaces)
    body = bytes((i * 13) & 0xFF for i in range(data_size * faces))
    return (b"BTEXpvr\0" if btex else b"") + header + body


def seeds():
    gray_palette = b"".join(bytes([i * 16, 255 - i * 16, i * 8]) for i in range(16))
    return {
        "tga": {
            "rgb24.tga": tga(4, 3, 24),
            "rgba32_bottom_up.tga": tga(3, 3, 32, descriptor=0x08),
            "argb16.tga": tga(5, 2, 16, image_id=b"seed"),
            "rle32.tga": tga(7, 4, 32, rle=True),
            "rle24.tga": tga(6, 2, 24, rle=True, descriptor=0),
        },
        "bmp": {
            "rgb24.bmp": bmp(5, 3, 24),
            "mono.bmp": bmp(9, 2, 1, words=(0, 0xFFFFFF)),
            "pal8.bmp": bmp(4, 4, 8, words=tuple(i * 0x010101 for i in range(16))),
            "pal4.bmp": bmp(6, 3, 4, words=tuple(i * 0x100 for i in range(16))),
            "rle8.bmp": bmp(8, 4, 8, 1, words=(0x0000FF, 0x00FF00),
                            data=bytes([4, 1, 0, 0, 0, 3, 1, 2, 0, 0, 0, 2, 1, 1, 2, 1, 0, 1])),
            "rle4.bmp": bmp(8, 2, 4, 2, words=(0x0000FF, 0x00FF00),
                            data=bytes([6, 0x12, 0, 0, 0, 4, 0x21, 0x21, 0, 1])),
            "bitfields565.bmp": bmp(3, 2, 16, 3, words=(0xF800, 0x07E0, 0x001F)),
            "bitfields32.bmp": bmp(2, 2, 32, 3, words=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
            "argb32.bmp": bmp(3, 1, 32),
        },
        "png": {
            "rgba.png": png(5, 4, 6),
            "rgb.png": png(3, 3, 2),
            "palette_trns.png": png(4, 2, 3, palette=gray_palette, trns=b"\x00\x80"),
            "gray1.png": png(9, 3, 0, depth=1),
            "gray_alpha16.png": png(2, 2, 4, depth=16),
            "interlaced.png": png(8, 8, 6, interlace=1),
        },
        "dds": {
            "dxt1.dds": dds(8, 8, b"DXT1", data_size=32),
            "dxt1_mips.dds": dds(8, 8, b"DXT1", mips=4, data_size=32 + 8 + 8 + 8),
            "dxt5.dds": dds(4, 8, b"DXT5", data_size=32),
            "atca.dds": dds(4, 4, b"ATCA", data_size=16),
            "ptc4.dds": dds(8, 8, b"PTC4", data_size=32),
            "rgba_masks.dds": dds(4, 4, rgb_masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), bits=32,
                                  data_size=64),
            "cube.dds": dds(4, 4, b"DXT1", caps2=0x200 | 0xFC00, faces=6, data_size=48),
        },
        "pvr": {
            "rgba8888.pvr": pvr(4, 4, 18, 64),
            "rgb565_mips.pvr": pvr(4, 4, 19, 32 + 8 + 2, mips=2),
            "pvrtc4.pvr": pvr(8, 8, 25, 32, flags=0x8000),
            "l8.btex": pvr(4, 2, 22, 8, btex=True),
            "cube.pvr": pvr(2, 2, 18, 16, flags=0x1000, surfaces=6, faces=6),
            "dxt1_volume.pvr": pvr(4, 4, 32, 16, flags=0x4000, surfaces=2),
        },
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py <output dir>")
    for kind, files in seeds().items():
        folder = os.path.join(sys.argv[1], kind)
        os.makedirs(folder, exist_ok=True)
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(content)


if __name__ == "__main__":
    main()

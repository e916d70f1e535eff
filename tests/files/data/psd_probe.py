#!/usr/bin/python3
"""psd-tools on the far side of the PSD tests: reads a document as that library sees it, or
writes one with it.

  psd_probe.py read PSD OUTDIR
      one line per layer, bottom first:
        <name as UTF-8 hex, '-' when empty> <blend key, spaces as '_'> <opacity> <visible 0/1>
        <left> <top> <right> <bottom>
      and OUTDIR/layer<i>.rgba (the layer's pixels over its bounds) and OUTDIR/composite.rgba
      (composite(force=True)), both RGBA bytes, top row first.
  psd_probe.py write RAW WIDTH HEIGHT MODE COMPRESSION PSD
      RAW holds RGBA bytes; the picture is converted to MODE (RGB, RGBA, L) and written with
      frompil and COMPRESSION (0 raw, 1 RLE, 2 zip).
"""
import os
import sys

from PIL import Image
from psd_tools import PSDImage
from psd_tools.constants import Compression


def read(path, outdir):
    psd = PSDImage.open(path)
    for i, layer in enumerate(psd.descendants()):
        left, top, right, bottom = layer.bbox
        key = layer.blend_mode.value.decode('latin-1').replace(' ', '_')
        print(layer.name.encode('utf-8').hex() or '-', key, layer.opacity, int(layer.visible),
              left, top, right, bottom)
        image = layer.topil()
        data = image.convert('RGBA').tobytes() if image is not None else b''
        with open(os.path.join(outdir, 'layer%d.rgba' % i), 'wb') as f:
            f.write(data)
    with open(os.path.join(outdir, 'composite.rgba'), 'wb') as f:
        f.write(psd.composite(force=True).convert('RGBA').tobytes())


def write(raw, width, height, mode, compression, path):
    with open(raw, 'rb') as f:
        image = Image.frombytes('RGBA', (int(width), int(height)), f.read()).convert(mode)
    PSDImage.frompil(image, compression=Compression(int(compression))).save(path)


if __name__ == '__main__':
    {'read': read, 'write': write}[sys.argv[1]](*sys.argv[2:])

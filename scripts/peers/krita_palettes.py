"""Run inside Krita by kritarunner (see krita-read): writes, for every
palette resource Krita loaded, its file name and its colours in index order,
one line each: FILE<TAB>COUNT<TAB>RRGGBB,... into the file named by the
first argument."""

from krita import Krita, Palette


def hex_of(swatch):
    # componentsOrdered gives red, green, blue, alpha whatever the channels'
    # order in memory; the swatches of a palette file are 8-bit RGB.
    r, g, b = (max(0, min(255, round(v * 255))) for v in swatch.color().componentsOrdered()[:3])
    return "%02X%02X%02X" % (r, g, b)


def __main__(args):
    with open(args[0], "w") as out:
        for resource in Krita.instance().resources("palette").values():
            palette = Palette(resource)
            n = palette.colorsCountTotal()
            colours = [hex_of(palette.colorSetEntryByIndex(i)) for i in range(n)]
            out.write("%s\t%d\t%s\n" % (resource.filename(), n, ",".join(colours)))

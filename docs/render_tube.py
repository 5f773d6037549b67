#!/usr/bin/env python3
"""Renders the tubes of a zembrak XYZ file as a PNG picture.

    python3 docs/render_tube.py tubes.xyz docs/tube.png

Atoms are drawn as a 3D scatter, coloured by element. Bonds are drawn
between atoms of the same element closer than 1.15 times the smallest
distance between two atoms of that element, so each material gets its own
bond length (--no-bonds leaves them out). Needs matplotlib.
"""

import argparse
import math
import sys

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator
    from mpl_toolkits.mplot3d.art3d import Line3DCollection
except ImportError:
    sys.exit("render_tube: matplotlib is not installed (Debian: python3-matplotlib)")

# Jmol's element colours.
COLOURS = {"C": "#909090", "Si": "#f0c8a0", "B": "#ffb5b5"}
OTHER = "#ff1493"
BOND_FACTOR = 1.15


def readxyz(path):
    """Returns the symbols and positions of the first frame of an XYZ file."""
    with open(path, encoding="ascii", newline=None) as f:
        lines = f.read().splitlines()
    if not lines:
        raise ValueError(f"{path}: empty file")
    try:
        count = int(lines[0].split()[0])
    except (IndexError, ValueError):
        raise ValueError(f"{path}: line 1 is not an atom count") from None
    body = lines[2 : 2 + count]
    if len(body) != count:
        raise ValueError(f"{path}: {count} atoms announced, {len(body)} found")
    symbols, positions = [], []
    for number, line in enumerate(body, start=3):
        fields = line.split()
        try:
            x, y, z = (float(v) for v in fields[1:4])
        except ValueError:
            raise ValueError(f"{path}:{number}: not 'symbol x y z'") from None
        symbols.append(fields[0])
        positions.append((x, y, z))
    return symbols, positions


def neighbourpairs(positions, reach):
    """Returns the index pairs closer than `reach`, through a grid of cells."""
    cells = {}
    for k, p in enumerate(positions):
        key = tuple(math.floor(c / reach) for c in p)
        cells.setdefault(key, []).append(k)
    pairs = []
    offsets = [(a, b, c) for a in (-1, 0, 1) for b in (-1, 0, 1) for c in (-1, 0, 1)]
    for (cx, cy, cz), members in cells.items():
        for dx, dy, dz in offsets:
            others = cells.get((cx + dx, cy + dy, cz + dz))
            if not others:
                continue
            for i in members:
                for j in others:
                    if j > i and math.dist(positions[i], positions[j]) < reach:
                        pairs.append((i, j))
    return pairs


def smallestdistance(positions):
    """Returns the smallest distance between two atoms (0 for fewer than two).

    A sweep along the coordinate of widest spread: an atom is compared only
    with atoms that lie within the best distance so far along it."""
    if len(positions) < 2:
        return 0.0
    axis = max(range(3), key=lambda c: max(p[c] for p in positions) - min(p[c] for p in positions))
    order = sorted(positions, key=lambda p: p[axis])
    best = math.inf
    for i, p in enumerate(order):
        for q in order[i + 1 :]:
            if q[axis] - p[axis] >= best:
                break
            best = min(best, math.dist(p, q))
    return best


def render(symbols, positions, output, bonds=True, title=None, dpi=100, elev=15.0, azim=-70.0):
    keep = [k for k, p in enumerate(positions) if all(math.isfinite(c) for c in p)]
    symbols = [symbols[k] for k in keep]
    positions = [positions[k] for k in keep]
    if not positions:
        raise ValueError("no atom with finite coordinates")

    fig = plt.figure(figsize=(8, 8), dpi=dpi)
    ax = fig.add_subplot(projection="3d")
    ax.view_init(elev=elev, azim=azim)

    if bonds:
        segments = []
        for element in dict.fromkeys(symbols):
            points = [p for s, p in zip(symbols, positions) if s == element]
            d0 = smallestdistance(points)
            if d0 > 0.0:
                pairs = neighbourpairs(points, BOND_FACTOR * d0)
                segments += [(points[i], points[j]) for i, j in pairs]
        ax.add_collection3d(Line3DCollection(segments, colors="#404040", linewidths=0.6))

    for element in dict.fromkeys(symbols):
        points = [p for s, p in zip(symbols, positions) if s == element]
        ax.scatter(
            [p[0] for p in points],
            [p[1] for p in points],
            [p[2] for p in points],
            s=18,
            c=COLOURS.get(element, OTHER),
            edgecolors="#202020",
            linewidths=0.3,
            depthshade=True,
            label=f"{element} ({len(points)})",
        )

    # Equal scale on the three axes, so a tube looks round.
    spans = [max(p[c] for p in positions) - min(p[c] for p in positions) for c in range(3)]
    ax.set_box_aspect([max(s, 1e-3) for s in spans], zoom=0.9)
    # A thin axis gets few ticks, so its labels do not run into each other.
    for axis, span in zip((ax.xaxis, ax.yaxis, ax.zaxis), spans):
        axis.set_major_locator(MaxNLocator(nbins=max(2, min(8, round(span / 5.0)))))
    ax.set_xlabel("x (Å)")
    ax.set_ylabel("y (Å)")
    ax.set_zlabel("z (Å)")
    ax.legend(loc="upper left")
    if title:
        ax.set_title(title)
    fig.savefig(output, bbox_inches="tight")
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description="Render a zembrak XYZ file as a PNG picture.")
    parser.add_argument("xyz", help="XYZ file written by zembrak")
    parser.add_argument("png", help="picture to write")
    parser.add_argument("--no-bonds", action="store_true", help="draw the atoms only")
    parser.add_argument("--title", help="title above the picture")
    parser.add_argument("--dpi", type=int, default=100, help="dots per inch of the 8 inch square picture (100)")
    parser.add_argument("--elev", type=float, default=15.0, help="view elevation in degrees (15)")
    parser.add_argument("--azim", type=float, default=-70.0, help="view azimuth in degrees (-70)")
    args = parser.parse_args()
    try:
        symbols, positions = readxyz(args.xyz)
        render(
            symbols,
            positions,
            args.png,
            bonds=not args.no_bonds,
            title=args.title,
            dpi=args.dpi,
            elev=args.elev,
            azim=args.azim,
        )
    except (OSError, ValueError) as e:
        print(f"render_tube: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

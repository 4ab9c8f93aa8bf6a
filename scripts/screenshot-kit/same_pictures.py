"""Whether two folders hold the same pictures, pixel for pixel: same_pictures.py EXPECTED TAKEN"""

import os
import sys

from PIL import Image


def pixels(path):
    with Image.open(path) as picture:
        return picture.size, picture.convert("RGBA").tobytes()


def main():
    expected, taken = sys.argv[1], sys.argv[2]
    names = sorted(name for name in os.listdir(taken) if name.endswith(".png"))
    stale = [name for name in names if not os.path.exists(os.path.join(expected, name)) or
             pixels(os.path.join(expected, name)) != pixels(os.path.join(taken, name))]
    extra = sorted(name for name in os.listdir(expected)
                   if name.endswith(".png") and name not in names)
    for name in stale:
        print(f"{expected}/{name} is not what the program shows now", file=sys.stderr)
    for name in extra:
        print(f"{expected}/{name} is no picture the program shows", file=sys.stderr)
    if stale or extra:
        print("Take them again with scripts/screenshots.", file=sys.stderr)
        return 1
    print(f"The {len(names)} pictures of {expected} are what the program shows.")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""360 KB floppy images for the DOS cases, made and read with mtools: the
emulator mounts one with imgmount and keeps DOS's own rules on it (the free
space is real, a read-only file cannot be deleted), which a host folder
mounted as a drive does not."""

import os
import re
import subprocess
import tempfile
from pathlib import Path

READ_ONLY = 0x01
# mattrib's letters for the attribute bits, as it lists them.
BITS = {"A": 0x20, "S": 0x04, "H": 0x02, "R": 0x01}
ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")


def _mtools(*command, **extra):
    return subprocess.run(command, env=ENV, check=True, capture_output=True, **extra).stdout


def _free_bytes(image):
    listing = _mtools("mdir", "-i", str(image), "::").decode()
    return int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))


def cluster_bytes(image):
    info = _mtools("minfo", "-i", str(image), "::").decode()
    sector = int(re.search(r"sector size: (\d+) bytes", info).group(1))
    return sector * int(re.search(r"cluster size: (\d+) sectors", info).group(1))


def make(image, files, room=None):
    """Writes the image with `files` ({NAME.EXT: (bytes, attributes)}); with
    `room` (sizes of files), a FILLER.DAT after them leaves room for just
    those. Gives the files it holds."""
    image = Path(image)
    image.unlink(missing_ok=True)
    _mtools("mformat", "-i", str(image), "-f", "360", "-C", "::")
    files = dict(files)
    if room is not None:
        cluster = cluster_bytes(image)
        room = sum(-(-size // cluster) * cluster for size in room)
        used = sum(-(-len(data) // cluster) * cluster for data, _ in files.values())
        files["FILLER.DAT"] = (bytes(_free_bytes(image) - used - room), 0)
    with tempfile.TemporaryDirectory() as scratch:
        for name, (data, attributes) in files.items():
            host = Path(scratch) / name
            host.write_bytes(data)
            _mtools("mcopy", "-i", str(image), str(host), f"::{name}")
            flags = [("+" if attributes & bit else "-") + letter.lower()
                     for letter, bit in BITS.items()]
            _mtools("mattrib", "-i", str(image), *flags, f"::{name}")
    if room is not None and _free_bytes(image) != room:
        raise RuntimeError(f"{image.name}: {_free_bytes(image)} bytes free, not {room}")
    return files


def read(image):
    """{NAME.EXT: (bytes, attributes)} of the files in the image's root."""
    files = {}
    if not _mtools("mdir", "-i", str(image), "-a", "-b", "::").strip():
        return files
    for entry in _mtools("mattrib", "-i", str(image), "::/*").decode().splitlines():
        flags, _, name = entry.partition("::/")
        attributes = sum(bit for letter, bit in BITS.items() if letter in flags)
        data = _mtools("mtype", "-i", str(image), f"::{name}")
        files[name] = (data, attributes)
    return files

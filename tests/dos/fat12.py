"""A 360 KB FAT12 floppy image, made and read on the host: DOSBox mounts it
with imgmount and keeps DOS's own rules on it (the free space is real, a
read-only file cannot be deleted), which a host folder mounted as a drive
does not."""

import struct

SECTOR = 512
SECTORS = 720
SECTORS_PER_CLUSTER = 2
RESERVED = 1
FATS = 2
FAT_SECTORS = 2
ROOT_ENTRIES = 112
ROOT_SECTORS = ROOT_ENTRIES * 32 // SECTOR
DATA_START = RESERVED + FATS * FAT_SECTORS + ROOT_SECTORS
CLUSTER = SECTOR * SECTORS_PER_CLUSTER
DATA_CLUSTERS = (SECTORS - DATA_START) // SECTORS_PER_CLUSTER
READ_ONLY = 0x01


def _fat_get(fat, n):
    at = n * 3 // 2
    pair = fat[at] | fat[at + 1] << 8
    return pair >> 4 if n & 1 else pair & 0xFFF


def _fat_set(fat, n, value):
    at = n * 3 // 2
    pair = fat[at] | fat[at + 1] << 8
    pair = (pair & 0x000F) | value << 4 if n & 1 else (pair & 0xF000) | value
    fat[at], fat[at + 1] = pair & 0xFF, pair >> 8


def make(files):
    """The image bytes with `files`: {NAME.EXT: (bytes, attributes)}."""
    image = bytearray(SECTORS * SECTOR)
    boot = struct.pack("<3s8sHBHBHHBHHHI", b"\xEB\x3C\x90", b"QUORLTST", SECTOR,
                       SECTORS_PER_CLUSTER, RESERVED, FATS, ROOT_ENTRIES, SECTORS, 0xFD,
                       FAT_SECTORS, 9, 2, 0)
    image[0:len(boot)] = boot
    image[510:512] = b"\x55\xAA"
    fat = bytearray(FAT_SECTORS * SECTOR)
    fat[0:3] = b"\xFD\xFF\xFF"
    root = bytearray(ROOT_SECTORS * SECTOR)
    cluster = 2
    for index, (name, (data, attributes)) in enumerate(files.items()):
        base, _, ext = name.partition(".")
        first = cluster if data else 0
        count = (len(data) + CLUSTER - 1) // CLUSTER
        for i in range(count):
            _fat_set(fat, cluster, cluster + 1 if i + 1 < count else 0xFFF)
            at = (DATA_START + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR
            chunk = data[i * CLUSTER:(i + 1) * CLUSTER]
            image[at:at + len(chunk)] = chunk
            cluster += 1
        entry = struct.pack("<8s3sB10xHHHI", base.ljust(8).encode(), ext.ljust(3).encode(),
                            attributes, 0, 0x5A21, first, len(data))
        root[index * 32:index * 32 + 32] = entry
    for copy in range(FATS):
        at = (RESERVED + copy * FAT_SECTORS) * SECTOR
        image[at:at + len(fat)] = fat
    at = (RESERVED + FATS * FAT_SECTORS) * SECTOR
    image[at:at + len(root)] = root
    return bytes(image)


def read(image):
    """{NAME.EXT: (bytes, attributes)} of the files in the image's root."""
    fat = image[RESERVED * SECTOR:(RESERVED + FAT_SECTORS) * SECTOR]
    at = (RESERVED + FATS * FAT_SECTORS) * SECTOR
    files = {}
    for i in range(ROOT_ENTRIES):
        entry = image[at + 32 * i:at + 32 * i + 32]
        if entry[0] == 0:
            break
        if entry[0] == 0xE5 or entry[11] & 0x08:  # deleted, or the volume label
            continue
        base = entry[0:8].decode("cp437").rstrip()
        ext = entry[8:11].decode("cp437").rstrip()
        attributes = entry[11]
        first, size = struct.unpack("<HI", entry[26:32])
        data = bytearray()
        cluster = first
        while 2 <= cluster < 0xFF8 and len(data) < size:
            start = (DATA_START + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR
            data += image[start:start + CLUSTER]
            cluster = _fat_get(fat, cluster)
        files[base + ("." + ext if ext else "")] = (bytes(data[:size]), attributes)
    return files

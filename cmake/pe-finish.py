#!/usr/bin/env python3
"""Pads a linked PE module to a multiple of 8 bytes and sets its header checksum.

Authenticode signing pads a module to 8 bytes before it appends the signature, and removing the
signature keeps that padding and writes a fresh checksum. A module that already has both is
byte for byte what remains of its signed copy once the signature is removed, so anyone can check
that a signed module is our unsigned build plus a signature. The linker leaves the last section
unpadded.

usage: pe-finish.py MODULE
"""
import os
import struct
import sys


def pe_checksum(data, checksum_offset):
    total = 0
    for offset in range(0, len(data) - len(data) % 2, 2):
        if checksum_offset <= offset < checksum_offset + 4:
            continue
        total += data[offset] | data[offset + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    path = sys.argv[1]
    with open(path, "rb") as file:
        data = bytearray(file.read())
    if data[:2] != b"MZ":
        sys.exit(f"{path}: not a PE module")
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if data[header : header + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE module")
    # The checksum sits 64 bytes into the optional header, after the 20-byte file header.
    checksum_offset = header + 4 + 20 + 64
    data.extend(b"\0" * (-len(data) % 8))
    struct.pack_into("<I", data, checksum_offset, pe_checksum(data, checksum_offset))
    with open(path + ".finished", "wb") as file:
        file.write(data)
    os.replace(path + ".finished", path)


if __name__ == "__main__":
    main()

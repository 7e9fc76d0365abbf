#!/usr/bin/env python3
"""An independent implementation of the file-encryption envelope, for interoperability tests.

  envelope.py decrypt <secret-hex> <in-file> <out-file>
  envelope.py encrypt <secret-hex> <in-file> <out-file> [iterations]
"""
import os
import struct
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def key_for(secret, salt, iterations):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations).derive(secret)


def decrypt(secret, data):
    assert data[:4] == b"VRNE" and data[4] == 1 and len(data) >= 53
    (iterations,) = struct.unpack("<I", data[5:9])
    header, salt, nonce, tag = data[:37], data[9:25], data[25:37], data[37:53]
    return AESGCM(key_for(secret, salt, iterations)).decrypt(nonce, data[53:] + tag, header)


def encrypt(secret, plain, iterations):
    salt, nonce = os.urandom(16), os.urandom(12)
    header = b"VRNE" + bytes([1]) + struct.pack("<I", iterations) + salt + nonce
    sealed = AESGCM(key_for(secret, salt, iterations)).encrypt(nonce, plain, header)
    return header + sealed[-16:] + sealed[:-16]


def main():
    mode, secret, source, target = sys.argv[1:5]
    secret = bytes.fromhex(secret)
    with open(source, "rb") as f:
        data = f.read()
    if mode == "decrypt":
        out = decrypt(secret, data)
    else:
        out = encrypt(secret, data, int(sys.argv[5]) if len(sys.argv) > 5 else 600000)
    with open(target, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Signs signature databases for the scanner's updates.

  sign_database.py keygen PRIVATE_FILE PUBLIC_FILE
      makes an RSA-3072 key pair: PRIVATE_FILE (PEM, PKCS#8, created readable by its owner alone)
      and PUBLIC_FILE (PEM SubjectPublicKeyInfo: what HVX.KEY holds; several may be listed there)
  sign_database.py sign PRIVATE_FILE DATABASE VERSION
      writes DATABASE.sig beside DATABASE: "version=VERSION" and "signature=" followed by the
      base64 RSA PKCS#1 v1.5 SHA-256 signature of b"HVX.EVD\\nversion=VERSION\\n" + the database's bytes
  sign_database.py verify PUBLIC_FILE DATABASE
      checks DATABASE.sig against DATABASE with the key(s) of PUBLIC_FILE

Keep the private key out of the repository and off the update server. VERSION is a whole number
that must grow with every database published.
"""
import base64
import os
import re
import sys

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa


def message(version, data):
    return b"HVX.EVD\nversion=%d\n" % version + data


def keygen(private_file, public_file):
    key = rsa.generate_private_key(public_exponent=65537, key_size=3072)
    private = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
    fd = os.open(private_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(private)
    with open(public_file, "wb") as f:
        f.write(key.public_key().public_bytes(serialization.Encoding.PEM,
                                              serialization.PublicFormat.SubjectPublicKeyInfo))


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def sign(private_file, database, version):
    with open(private_file, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    with open(database, "rb") as f:
        data = f.read()
    signature = key.sign(message(version, data), padding.PKCS1v15(), hashes.SHA256())
    text = "version=%d\r\nsignature=%s\r\n" % (version, base64.b64encode(signature).decode("ascii"))
    write_atomically(database + ".sig", text.encode("ascii"))


def verify(public_file, database):
    with open(public_file, "rb") as f:
        blocks = re.findall(rb"-----BEGIN PUBLIC KEY-----.*?-----END PUBLIC KEY-----", f.read(), re.S)
    with open(database + ".sig", "r", encoding="ascii") as f:
        fields = dict(line.strip().split("=", 1) for line in f if "=" in line)
    with open(database, "rb") as f:
        data = f.read()
    version = int(fields["version"])
    signature = base64.b64decode(fields["signature"])
    for block in blocks:
        try:
            serialization.load_pem_public_key(block).verify(signature, message(version, data),
                                                            padding.PKCS1v15(), hashes.SHA256())
            return True
        except InvalidSignature:
            pass
    return False


def main(argv):
    if len(argv) == 4 and argv[1] == "keygen":
        keygen(argv[2], argv[3])
    elif len(argv) == 5 and argv[1] == "sign":
        if not re.fullmatch(r"[0-9]{1,18}", argv[4]):
            sys.exit("sign_database.py: VERSION must be a whole number of at most 18 digits")
        sign(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 4 and argv[1] == "verify":
        if not verify(argv[2], argv[3]):
            sys.exit("sign_database.py: %s.sig does not check with %s" % (argv[3], argv[2]))
        print("%s.sig: good signature" % argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

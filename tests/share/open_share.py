#!/usr/bin/env python3
"""Opens an uploaded share payload the way the viewer page does: with the link (and the
password, if any) and what the service stored, never with anything else of the program's.

Input: a JSON file {"url": ..., "password": ... or null, "request": <the push request body>}.
Prints the snapshot text; exits 1 with a reason on any mismatch."""
import base64
import gzip
import json
import sys
from urllib.parse import urlsplit, parse_qs

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def b64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def hkdf(ikm, label):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=None, info=label).derive(ikm)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        given = json.load(f)
    url = urlsplit(given["url"])
    req = given["request"]
    if parse_qs(url.query)["t"][0] != req["token"]:
        sys.exit("token in the link differs from the uploaded one")
    secret = b64url(url.fragment)
    salt = bytes.fromhex(req["salt_hex"])
    ikm = secret
    if given.get("password"):
        stretched = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt,
                               iterations=600000).derive(given["password"].encode("utf-8"))
        ikm = stretched + secret
        if hkdf(ikm, b"velora-share-v2-verifier").hex() != req["password_verifier"]:
            sys.exit("password verifier differs")
    key = hkdf(ikm, b"velora-share-v2-encryption")
    packed = AESGCM(key).decrypt(bytes.fromhex(req["nonce_hex"]), b64url(req["payload"]), None)
    if packed[:10] != bytes.fromhex("1f8b08000000000000ff"):
        sys.exit("unexpected gzip header")
    sys.stdout.write(gzip.decompress(packed).decode("utf-8"))


main()

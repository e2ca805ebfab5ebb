#!/usr/bin/python3
"""Writes hashids_vectors.json beside this script: hashes made by an independent
implementation of the Hashids scheme (Debian package python3-hashids), and what it
decodes them to. Run it with the system interpreter: /usr/bin/python3 make_hashids_vectors.py"""

import json
import os

from hashids import Hashids

STANDARD = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"
# The built-in parameters of the cloud client (app/utils/server_config.cpp).
CONFIGURED = ("ehGAkWvj7FAc9QeWJKY4", 10, "O8BlXaWVHRN7qJnAiIoYcpzmGxTj4gU3hk29b5ysCKPtd1Q6ErfeDZLFMwSvu0")
MAX64 = 2**64 - 1

parameter_sets = [
    CONFIGURED,
    (CONFIGURED[0], 0, CONFIGURED[2]),
    (CONFIGURED[0], 1, CONFIGURED[2]),
    (CONFIGURED[0], 25, CONFIGURED[2]),
    (CONFIGURED[0], 80, CONFIGURED[2]),
    ("this is my salt", 0, STANDARD),
    ("this is my salt", 8, STANDARD),
    ("", 4, STANDARD),
    ("this is my salt", 0, "0123456789abcdef"),
    ("s\u00e4lzig \u2603", 12, "aabbccddeeffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz0123456789"),
]

number_lists = [
    [0], [1], [7], [1001], [123456789], [2**32], [2**63 - 1], [MAX64],
    [1, 2, 3], [683, 94108, 123, 5], [MAX64, 0, 42], [5, 5, 5, 5],
    [2**64], [1, 2**70],
]

def text(numbers):
    return [str(n) for n in numbers]

vectors = []
for salt, min_length, alphabet in parameter_sets:
    hashids = Hashids(salt=salt, min_length=min_length, alphabet=alphabet)
    params = {"salt": salt, "minLength": min_length, "alphabet": alphabet}
    for numbers in number_lists:
        hash_ = hashids.encode(*numbers)
        vectors.append(dict(params, hash=hash_, numbers=text(hashids.decode(hash_))))
    # Hashes that must not decode: the empty text, a foreign character, one
    # character changed, and a valid hash with a character dropped or added.
    good = hashids.encode(1001)
    changed_at = len(good) // 2
    replacement = next(c for c in alphabet if c != good[changed_at])
    broken = ["", good[:1] + "!" + good[1:], good[:changed_at] + replacement + good[changed_at + 1:],
              good[1:], good + good[-1]]
    for hash_ in broken:
        vectors.append(dict(params, hash=hash_, numbers=text(hashids.decode(hash_))))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hashids_vectors.json")
with open(path, "w", encoding="utf-8") as out:
    json.dump(vectors, out, ensure_ascii=False, indent=1)
    out.write("\n")

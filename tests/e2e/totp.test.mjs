// The tests' authenticator against the SHA-1 vectors of RFC 6238 (secret "12345678901234567890").
import assert from "node:assert/strict";
import { test } from "node:test";
import { base32Decode, totp } from "./totp.mjs";

const SECRET = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

test("the secret decodes to the RFC's key", () => {
  assert.equal(base32Decode(SECRET).toString("ascii"), "12345678901234567890");
  assert.equal(
    base32Decode("gezd gnbv-gy3t qojq====").toString("ascii"),
    "1234567890",
  );
});

test("eight-digit codes match RFC 6238's SHA-1 vectors", () => {
  const vectors = [
    [59, "94287082"],
    [1111111109, "07081804"],
    [1111111111, "14050471"],
    [1234567890, "89005924"],
    [2000000000, "69279037"],
    [20000000000, "65353130"],
  ];
  for (const [seconds, code] of vectors) {
    assert.equal(
      totp(SECRET, { timeMs: seconds * 1000, digits: 8 }),
      code,
      `at ${seconds}`,
    );
  }
});

test("six-digit codes are the last six digits and change every 30 s", () => {
  assert.equal(totp(SECRET, { timeMs: 59_000 }), "287082");
  assert.equal(
    totp(SECRET, { timeMs: 30_000 }),
    totp(SECRET, { timeMs: 59_999 }),
  );
  assert.notEqual(
    totp(SECRET, { timeMs: 59_999 }),
    totp(SECRET, { timeMs: 60_000 }),
  );
});

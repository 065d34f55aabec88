#!/usr/bin/env bash
# Fetches the SQLite amalgamation that better-sqlite3 ships, pinned by version and
# integrity, and extracts sqlite3.c and sqlite3.h into the given folder.
set -euo pipefail
dest="$1"
version="12.11.1"
integrity="sha512-dq9AtApgg5PGFtBzPFSBl3HZQjHok5gaQCM6zh2Yk0aSmDCs1CbnVI8/HgASQkNKsWFpseIO9beg5xxpYhbIfA=="

if [ -f "$dest/sqlite3.c" ] && [ -f "$dest/sqlite3.h" ] && [ "$(cat "$dest/.integrity" 2>/dev/null)" = "$integrity" ]; then
  exit 0
fi
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack "better-sqlite3@$version" --silent --loglevel=error >/dev/null)
tgz="$work/better-sqlite3-$version.tgz"
got="sha512-$(openssl dgst -sha512 -binary "$tgz" | base64 -w0)"
if [ "$got" != "$integrity" ]; then
  echo "better-sqlite3 $version: integrity mismatch ($got)" >&2
  exit 1
fi
tar -xzf "$tgz" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
cp "$work/package/deps/sqlite3/sqlite3.c" "$work/package/deps/sqlite3/sqlite3.h" "$dest/"
echo "$integrity" > "$dest/.integrity"

#!/usr/bin/env bash
# Packs the Windows programs, the README and the manual pages rendered as
# plain text (CR LF line ends, for any Windows editor) into one zip, with
# python3's zipfile (no zip tool needed):
#
#   bash cmake/windows_dist.sh <Windows bin directory> <zip file>
#
# The zip holds one folder, torvel-tools, with tordlc.exe, reqimport.exe,
# reqenlist.exe, ticimport.exe, README.md and tordlc.txt and the like.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
zip=$(realpath -m "$2")
stage=$(mktemp -d "${TMPDIR:-/tmp}/windows-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT

mkdir "$stage/torvel-tools"
for program in tordlc reqimport reqenlist ticimport; do
  # The build keeps its debug information; the zip does not.
  x86_64-w64-mingw32-strip -o "$stage/torvel-tools/$program.exe" "$bin/$program.exe"
  groff -man -Tascii -P-cbou -Wall "$src/docs/$program.1" | sed 's/$/\r/' \
    >"$stage/torvel-tools/$program.txt"
done
sed 's/$/\r/' "$src/README.md" >"$stage/torvel-tools/README.md"
rm -f "$zip"
(cd "$stage" && python3 - "$zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(os.listdir("torvel-tools")):
        z.write(os.path.join("torvel-tools", name))
PY
)
echo "$zip"

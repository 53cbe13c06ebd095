#!/usr/bin/env bash
# Redraws the contact sheet of the player's art into docs/images.png, from
# the name table and the art tool (the build draws the same sheet beside the
# program; a test checks that the two agree). Run after changing the table
# or the tool, and look at the sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 app/mp/media/make_art.py app/mp/media/art_table.txt "$work/media" \
  --sheet docs/images.png
echo "docs/images.png: $(grep -c '^[a-z].*\.png ' app/mp/media/art_table.txt) images"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the JPEG seeds of the decoder's fuzz target with ImageMagick: tiny pictures in the
# encodings the decoder meets (baseline, progressive, greyscale, chroma subsampling) and a
# cut-off one. Run it again to change them.
set -euo pipefail
cd "$(dirname "$0")/jpeg_image"

picture=(-size 16x8 gradient:'#1b2a4a'-'#c8682c' -strip)
convert "${picture[@]}" -quality 75 -sampling-factor 1x1 baseline.jpg
convert "${picture[@]}" -quality 50 -sampling-factor 2x2 subsampled.jpg
convert "${picture[@]}" -quality 75 -interlace JPEG progressive.jpg
convert "${picture[@]}" -colorspace Gray -quality 90 grey.jpg
head -c 200 baseline.jpg >cut-off.jpg

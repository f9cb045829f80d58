#!/usr/bin/env bash
# Draws the launcher's two pictures and its icon with ImageMagick (Debian package imagemagick).
# The results are committed; run this again only to change them: bash resources/make-pictures.sh
set -euo pipefail
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold

# Banner of the Graphics page: 348 x 104, a dusk gradient with the engine's name.
convert -size 348x104 gradient:'#1b2a4a'-'#c8682c' \
    -fill '#f4e9d8' -font "$font" -pointsize 30 -gravity west -annotate +16-10 'Quillmere' \
    -fill '#f4e9d8' -font DejaVu-Sans -pointsize 13 -gravity west -annotate +18+20 '3D ENGINE' \
    -fill none -stroke '#f4e9d8' -strokewidth 2 -draw 'polyline 250,80 280,40 300,62 318,30 340,80' \
    -strip -quality 90 -sampling-factor 2x2 banner.jpg

# Picture of the About page: 512 x 384, a quill over rolling hills at night.
convert -size 512x384 gradient:'#0d1630'-'#3c5a8a' \
    -fill '#25406a' -draw 'ellipse 120,420 260,120 0,360' \
    -fill '#1c3358' -draw 'ellipse 400,430 280,140 0,360' \
    -fill '#f6f0c8' -draw 'circle 96,84 96,58' \
    -fill '#e8dcc0' -stroke '#8a7350' -strokewidth 2 \
    -draw 'path "M 150,300 C 200,220 280,130 380,80 C 330,160 260,240 170,305 Z"' \
    -stroke '#8a7350' -strokewidth 3 -draw 'line 150,300 120,340' \
    -stroke none -fill '#f4e9d8' -font "$font" -pointsize 28 -gravity south -annotate +0+24 'Quillmere Engine' \
    -strip -quality 90 -sampling-factor 2x2 about.jpg

# Application icon: 32 x 32, 16 colours.
convert -size 32x32 xc:'#1b2a4a' \
    -fill '#c8682c' -draw 'roundrectangle 1,1 30,30 6,6' \
    -fill '#f4e9d8' -stroke '#1b2a4a' -strokewidth 1 \
    -draw 'path "M 6,27 C 10,18 17,9 27,4 C 23,13 16,21 8,27 Z"' \
    -colors 16 -type Palette -strip PNG8:icon.png

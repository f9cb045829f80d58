#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the launcher's two pictures and its icons with ImageMagick (Debian package imagemagick)
# and librsvg (librsvg2-bin, for the icon's drawing in SVG).
# The results are committed; run this again only to change them: bash resources/make-pictures.sh
#
# Each picture is drawn at its designed size and again at twice that size ("@2x"), for screens
# with two device pixels to a pixel; both come from the same drawing, with every length doubled.
set -euo pipefail
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold

# banner SCALE FILE: the banner of the Graphics page, 348 x 104 at scale 1, a dusk gradient with
# the engine's name.
banner() {
    local s=$1 join=""
    # ImageMagick strokes the mitred joins of a wider polyline with a stray segment; round joins
    # draw the same line. (The designed size keeps the picture as first drawn.)
    ((s == 1)) || join="stroke-linejoin round "
    convert -size $((348 * s))x$((104 * s)) gradient:'#1b2a4a'-'#c8682c' \
        -fill '#f4e9d8' -font "$font" -pointsize $((30 * s)) -gravity west \
        -annotate +$((16 * s))-$((10 * s)) 'Quillmere' \
        -fill '#f4e9d8' -font DejaVu-Sans -pointsize $((13 * s)) -gravity west \
        -annotate +$((18 * s))+$((20 * s)) '3D ENGINE' \
        -fill none -stroke '#f4e9d8' -strokewidth $((2 * s)) \
        -draw "${join}polyline $((250 * s)),$((80 * s)) $((280 * s)),$((40 * s)) $((300 * s)),$((62 * s)) $((318 * s)),$((30 * s)) $((340 * s)),$((80 * s))" \
        -strip -quality 90 -sampling-factor 2x2 "$2"
}

# about SCALE FILE: the picture of the About page, 512 x 384 at scale 1, a quill over rolling
# hills at night.
about() {
    local s=$1
    convert -size $((512 * s))x$((384 * s)) gradient:'#0d1630'-'#3c5a8a' \
        -fill '#25406a' -draw "ellipse $((120 * s)),$((420 * s)) $((260 * s)),$((120 * s)) 0,360" \
        -fill '#1c3358' -draw "ellipse $((400 * s)),$((430 * s)) $((280 * s)),$((140 * s)) 0,360" \
        -fill '#f6f0c8' -draw "circle $((96 * s)),$((84 * s)) $((96 * s)),$((58 * s))" \
        -fill '#e8dcc0' -stroke '#8a7350' -strokewidth $((2 * s)) \
        -draw "path \"M $((150 * s)),$((300 * s)) C $((200 * s)),$((220 * s)) $((280 * s)),$((130 * s)) $((380 * s)),$((80 * s)) C $((330 * s)),$((160 * s)) $((260 * s)),$((240 * s)) $((170 * s)),$((305 * s)) Z\"" \
        -stroke '#8a7350' -strokewidth $((3 * s)) -draw "line $((150 * s)),$((300 * s)) $((120 * s)),$((340 * s))" \
        -stroke none -fill '#f4e9d8' -font "$font" -pointsize $((28 * s)) -gravity south \
        -annotate +0+$((24 * s)) 'Quillmere Engine' \
        -strip -quality 90 -sampling-factor 2x2 "$2"
}

banner 1 banner.jpg
banner 2 banner@2x.jpg
about 1 about.jpg
about 2 about@2x.jpg

# The application icon, a navy rounded square with an orange face and a quill, transparent
# outside its corners, as a drawing for the desktop (menus, docks, the window at any scale): the
# scalable icon itself, and PNGs at the icon theme's sizes drawn from it, each with its alpha
# channel.
mkdir -p icons
name=org.quillmere.Launcher
cat >"icons/$name.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <rect width="32" height="32" rx="7" ry="7" fill="#1b2a4a"/>
  <rect x="1" y="1" width="29" height="29" rx="6" ry="6" fill="#c8682c"/>
  <path d="M 6,27 C 10,18 17,9 27,4 C 23,13 16,21 8,27 Z"
        fill="#f4e9d8" stroke="#1b2a4a" stroke-width="1" stroke-linejoin="round"/>
</svg>
SVG
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "icons/$name.svg" -o "icons/$name.tmp.png"
    convert "icons/$name.tmp.png" -strip "PNG32:icons/$name-$size.png"
done
rm -f "icons/$name.tmp.png"

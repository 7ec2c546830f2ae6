#!/bin/sh
# Renders tools/icons/*.svg into src/qml/images/*.png.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -o "$work/render" "$here/render.cpp" $(pkg-config --cflags --libs Qt5Gui Qt5Svg)
QT_QPA_PLATFORM=offscreen "$work/render" "$here/../../src/qml/images" "$here"/*.svg

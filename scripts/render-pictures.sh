#!/bin/sh
# Preview helper for the pictures in resources/: renders every SVG with Qt's own
# SVG renderer (the one the program uses), reports files it cannot parse, and
# builds a contact sheet at 4x zoom on a light and on a dark background (the
# 64 px icon at 2x), plus the tray frames and the icon at 16 px.
#
#   scripts/render-pictures.sh [OUT.png]      (default: docs/pictures.png)
#
# Needs: g++, pkg-config, Qt6 Svg development files, ImageMagick (convert, montage).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/pictures.png}
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work"
trap 'rm -rf "$work"' EXIT

cat > "$work/render.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
// render IN.svg SIZE SCALE OUT.png: draw at SIZE px, then enlarge SCALE times
// without smoothing so the real pixels stay visible.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 5) { std::fprintf(stderr, "usage: render IN SIZE SCALE OUT\n"); return 2; }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) { std::fprintf(stderr, "invalid SVG: %s\n", argv[1]); return 1; }
    const int size = QByteArray(argv[2]).toInt(), scale = QByteArray(argv[3]).toInt();
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p);
    p.end();
    img = img.scaled(size * scale, size * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return img.save(QString::fromLocal8Bit(argv[4])) ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
g++ -std=c++20 -fPIC -o "$work/render" "$work/render.cpp" $(pkg-config --cflags --libs Qt6Svg Qt6Gui)

cd "$here/resources"
tiles=""
status=0
for f in $(find . -name '*.svg' | sort); do
    name=$(echo "${f#./}" | tr / _ | sed 's/\.svg$//')
    # Natural size from the width attribute; the tray icons are also shown at 16 px.
    size=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)".*/\1/p' "$f" | head -n1)
    [ -n "$size" ] || size=32
    if ! QT_QPA_PLATFORM=offscreen "$work/render" "$f" "$size" 4 "$work/$name.png"; then
        status=1; continue
    fi
    for bg in "#f0f0f0" "#2b2b2b"; do
        tag=light; [ "$bg" = "#f0f0f0" ] || tag=dark
        convert "$work/$name.png" -background "$bg" -flatten "$work/$name-$tag.png"
        tiles="$tiles $work/$name-$tag.png"
    done
    case "$f" in ./tray/*|./icon/*)
        QT_QPA_PLATFORM=offscreen "$work/render" "$f" 16 4 "$work/$name-16.png"
        convert "$work/$name-16.png" -background "#3c3c3c" -flatten "$work/$name-16px.png"
        tiles="$tiles $work/$name-16px.png" ;;
    esac
done
mkdir -p "$(dirname "$out")"
# shellcheck disable=SC2086
montage -label '%t' -pointsize 10 $tiles -tile 6x -geometry '128x128>+8+8' -background '#9a9a9a' "$out"
echo "contact sheet: $out"
exit $status

#!/usr/bin/env bash
# Installs the program into a fresh prefix and checks it from there: the layout, the version line, the self-test,
# both modules loaded from the prefix (not the build tree), and the desktop entry with its icons.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d /tmp/quorvel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/quorvel lib/quorvel/quorvel lib/quorvel/libquorvel_bridge.so lib/quorvel/libquorvel_shell.so \
            share/applications/quorvel.desktop; do
  [ -e "$prefix/$file" ] || fail "missing $file"
done
[ "$(readlink "$prefix/bin/quorvel")" = "../lib/quorvel/quorvel" ] || fail "bin/quorvel does not point to the program"
for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/quorvel.png"
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file "$icon")"
done

# The window module shows nothing but its one entry function.
exported=$(nm -D --defined-only "$prefix/lib/quorvel/libquorvel_shell.so" | awk '{print $3}' | grep -v '^$' | sort -u)
[ "$exported" = "quorvel_shell_window_module" ] || fail "the window module exports: $exported"

version=$("$prefix/bin/quorvel" --version)
[ "$version" = "Quorvel Desktop 0.1.0" ] || fail "version line: $version"

# The self-test reads a scanned sample, so it opens the Poppler/Tesseract module: it must come from the prefix.
work=$(mktemp -d /tmp/quorvel-install-run-XXXXXX)
trap 'rm -rf "$prefix" "$work"' EXIT
status=0
(cd "$work" && LD_DEBUG=files "$prefix/bin/quorvel" --headless-selftest \
  --samples-dir "$source/apps/web/public/samples" >"$work/report.json" 2>"$work/selftest.err") || status=$?
[ "$status" -eq 0 ] || fail "self-test exited with $status: $(grep -v '^ *[0-9]*:' "$work/selftest.err" | tail -5)"
grep -q '"allPassed": *true' "$work/report.json" || fail "self-test report: $(head -c 400 "$work/report.json")"
grep -q "file=$prefix/lib/quorvel/libquorvel_bridge.so" "$work/selftest.err" || fail "bridge module not from the prefix"
! grep -q "file=$build/.*libquorvel_bridge.so" "$work/selftest.err" || fail "bridge module from the build tree"

# With its module gone, the installed program reads the scan with the Tesseract program instead; it never
# falls back to the build tree's module.
mv "$prefix/lib/quorvel/libquorvel_bridge.so" "$work/"
status=0
(cd "$work" && LD_DEBUG=files "$prefix/bin/quorvel" --headless-selftest \
  --samples-dir "$source/apps/web/public/samples" >"$work/report-nomodule.json" 2>"$work/nomodule.err") || status=$?
mv "$work/libquorvel_bridge.so" "$prefix/lib/quorvel/"
! grep -q "libquorvel_bridge.so" "$work/nomodule.err" || fail "a missing module was taken from elsewhere"
grep -q "offline OCR (tesseract_tsv)" "$work/report-nomodule.json" ||
  fail "no program route without the module (exit $status): $(head -c 600 "$work/report-nomodule.json")"

# Without a display the window mode fails as it should, after loading the window module from the prefix.
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files "$prefix/bin/quorvel" \
  >"$work/window.out" 2>"$work/window.err") || status=$?
[ "$status" -eq 101 ] || fail "window mode without display exited with $status"
grep -q "file=$prefix/lib/quorvel/libquorvel_shell.so" "$work/window.err" || fail "window module not from the prefix"
grep -q "^error while running Quorvel Desktop: cannot open display$" "$work/window.err" || fail "no display line"

entry="$prefix/share/applications/quorvel.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejected the entry"
grep -qx "Exec=$prefix/bin/quorvel" "$entry" || fail "Exec line: $(grep Exec "$entry")"
grep -qx "Icon=quorvel" "$entry" || fail "Icon line"
echo "install test: the installed program runs from its prefix"

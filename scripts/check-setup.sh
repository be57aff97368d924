#!/usr/bin/env bash
# Before a build: names in one line what set-up has not installed yet, and stops. Sourced by the build scripts.
quorvel_check_setup() {
  local missing=()
  local tool
  for tool in cmake g++ pkg-config em++ node brotli rsvg-convert; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if command -v pkg-config >/dev/null 2>&1; then
    local module
    for module in libqpdf poppler-cpp tesseract lept libbrotlienc gtk+-3.0 webkit2gtk-4.1 glib-2.0 x11; do
      pkg-config --exists "$module" 2>/dev/null || missing+=("$module")
    done
  fi
  local web=apps/web
  if [ ! -d "$web/node_modules" ]; then
    missing+=("the page's npm packages")
  elif [ -f "$web/package-lock.json" ] && [ "$(cat "$web/node_modules/.quorvel-lockfile-sha256" 2>/dev/null)" != \
    "$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)" ]; then
    missing+=("the page's npm packages as package-lock.json pins them")
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    local list=${missing[0]} item
    for item in "${missing[@]:1}"; do list+=", $item"; done
    echo "build: missing $list; install them with: bash scripts/setup.sh" >&2
    return 1
  fi
}

#!/usr/bin/env bash
# Installs every Debian and npm dependency of the build, the tests and the tools; quick when all is present.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libssl-dev zlib1g-dev
  libqpdf-dev qpdf libpoppler-cpp-dev poppler-utils
  tesseract-ocr tesseract-ocr-eng libtesseract-dev libleptonica-dev imagemagick img2pdf
  emscripten brotli
  python3 python3-reportlab fonts-dejavu-core fonts-liberation2 python3-ofxparse python3-openpyxl
  ofx libxml2-utils unzip libreoffice-calc-nogui
  time valgrind
  chromium
  libglib2.0-dev locales
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev librsvg2-bin
  xvfb xauth x11-utils desktop-file-utils file
)

missing=()
# Node.js may come from elsewhere than Debian (with its own npm); only add Debian's when the command is absent.
command -v node >/dev/null 2>&1 || DEBIAN_PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || DEBIAN_PACKAGES+=(npm)
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The command tests compare answers under a German locale (decimal comma); generate it once.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  if ! grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    if grep -qx '# *de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
      sed -i 's/^# *de_DE.UTF-8 UTF-8$/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    else
      echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    fi
  fi
  locale-gen
fi

# The page's packages, exactly as the lockfile pins them (optional packages included: the bundler's native part
# is one). Installed again only when the lockfile changed since the last install.
web=apps/web
if [ -f "$web/package-lock.json" ]; then
  lock_sum=$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)
  stamp="$web/node_modules/.quorvel-lockfile-sha256"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
    echo "setup: installing the page's npm packages"
    (cd "$web" && npm ci --no-audit --no-fund)
    echo "$lock_sum" >"$stamp"
  fi
fi
echo "setup: done"

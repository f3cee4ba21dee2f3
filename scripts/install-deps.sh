#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: asks dpkg first and only runs apt-get for what is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6 and the async layer
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qcoro-qt6-dev libgl-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtqml-workerscript qml6-module-qttest
  # JSON with member order kept; HTTP/1.1 parsing
  nlohmann-json3-dev libhttp-parser-dev
  # webcam capture and the hand-landmark models
  libopencv-dev
  # tests: isolated network namespace, real HTTP and WebSocket clients
  iproute2 util-linux curl python3 python3-websockets
  # LAN tests: a switch that drops discovery datagrams of one host
  nftables
  # tests and benchmarks: a real HTTP server to talk to
  nginx
  # benchmarks: peak memory of a process (/usr/bin/time)
  time
  # kitewave-cli: the connection text drawn as a QR code
  libzxing-dev
  # end-to-end tests, screenshots and the UI benchmark: a private X server with a tray host,
  # its own session bus, the accessibility bus read from python, X input and
  # window close requests
  xvfb libgl1-mesa-dri trayer dbus-x11 at-spi2-core python3-gi python3-pyatspi
  gir1.2-atspi-2.0 python3-xlib xdotool x11-utils
  # the state objects in QML: `import QtQml` and its list models, without Qt Quick
  qml6-module-qtqml qml6-module-qtqml-models
  # desktop program: the icon rendered from its SVG at build time, the
  # desktop entries checked (and launched by gio)
  librsvg2-bin desktop-file-utils libglib2.0-bin
  # visual kit: shapes for the paper and the radar, the icon fonts (UI icons by
  # ligature, brand glyphs)
  qml6-module-qtquick-shapes fonts-material-design-icons-iconfont
  fonts-materialdesignicons-webfont
  # recent file cards: thumbnails clipped to the card's rounded corners
  qml6-module-qt5compat-graphicaleffects
  # the QR scanner sheet: its picture picker (QtQuick.Dialogs FileDialog, whose
  # Qt Quick form lists folders with Qt.labs.folderlistmodel)
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  # the file token's air hints begin with emoji (sparkles, raised hand)
  fonts-noto-color-emoji
)

# npm downloads the hand models. A Node.js from elsewhere may already bring
# its own npm, which Debian's npm package would conflict with.
if ! command -v npm >/dev/null; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The package lists may be missing or stale on a fresh machine.
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the kit's build and tests need, when missing.
# As root it runs apt-get; otherwise it prints the exact line to run.
# Usage: scripts/deps.sh [build|test|demo|screenshot|bench|package]...  (default: build test)
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build test)

pkgs=()
for g in "${groups[@]}"; do
  case "$g" in
    build) pkgs+=(cmake ninja-build g++ pkg-config libx11-dev libxext-dev libxft-dev libfontconfig-dev
                  libpng-dev libssl-dev fontconfig fonts-dejavu-core) ;;
    test)  pkgs+=(python3 libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev clang libclang-rt-14-dev
                  xvfb xdotool x11-utils fonts-urw-base35 attr chromium man-db
                  dpkg-dev file desktop-file-utils) ;;
    demo)  pkgs+=(xvfb xdotool x11-utils fonts-urw-base35) ;;
    screenshot) pkgs+=(x11-apps imagemagick) ;;
    bench) pkgs+=(rhash b3sum xxhash zlib1g-dev libbenchmark-dev) ;;
    package) pkgs+=(dpkg-dev file man-db libpng-dev libssl-dev) ;;
    *) echo "deps.sh: unknown group $g" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These packages are missing; install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

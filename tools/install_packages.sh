#!/usr/bin/env bash
# Installs, on Debian 12, the packages the build and the tests need, and
# does nothing (needing neither root nor the network) when they are all
# there already:
#   bash tools/install_packages.sh        what `cmake --workflow --preset default` runs
#   bash tools/install_packages.sh --ci   and what the other stages of .ci/run need:
#                                         the Windows and DOS builds, the benchmark,
#                                         the fuzzer
# README's test command and .ci/run both install through this list.
set -euo pipefail

# The build, the suite, and what its tests run: the manual-page linters,
# the package tools, the HTML page in headless Chromium (with fonts to draw
# it in) and HTML Tidy, systemd-analyze for the example units, DOSBox for a
# board inside DOSBox, Python for the browser and DOSBox tests, and
# clang-format for the source layout test.
packages=(
  cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libxxhash-dev
  groff-base man-db mandoc dpkg-dev gzip lintian git
  chromium fonts-dejavu-core fonts-liberation tidy systemd dosbox python3 clang-format
)
if [[ ${1:-} == --ci ]]; then
  # quorl.exe cross-built and its tests under Wine, the zips, the benchmark
  # and the fuzzer (clang with libFuzzer), Node (with npm) for the DOS
  # tests' run in DOSBox-X, mtools for their floppy images, and the arm64
  # and armhf .debs cross-built and their programs run under qemu-user.
  packages+=(
    libbenchmark-dev ansilove tmux clang libclang-rt-14-dev
    g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine googletest zip unzip
    nodejs npm mtools
    crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user
  )
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--ci]" >&2
  exit 2
fi

# A command some other package already brings (npm with a nodejs of its
# own) counts as its package.
brought_by_other() {
  [[ $1 == npm ]] && command -v npm >/dev/null
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || brought_by_other "$package" || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
if ((EUID != 0)); then
  echo "$0: as root, to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

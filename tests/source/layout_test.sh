#!/usr/bin/env bash
# Every source file is laid out as .clang-format says (with clang-format
# 14, Debian 12's, which tools/install_packages.sh installs): in a git
# checkout the files git tracks or would track, in an unpacked source
# archive every .cc and .h outside the build folders.
#   layout_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"

command -v clang-format >/dev/null ||
  { echo "FAIL: clang-format is not installed (tools/install_packages.sh installs it)" >&2; exit 1; }

if [[ -e .git ]] && command -v git >/dev/null; then
  git ls-files -z --cached --others --exclude-standard '*.cc' '*.h'
else
  find . \( -name 'build*' -o -name node_modules \) -prune -o \
    -type f \( -name '*.cc' -o -name '*.h' \) -print0
fi | while IFS= read -r -d '' file; do
  # A file deleted but not yet committed is still listed.
  [[ -f $file ]] && printf '%s\0' "$file"
done >"${TMPDIR:-/tmp}/quorl-layout.$$"
trap 'rm -f "${TMPDIR:-/tmp}/quorl-layout.$$"' EXIT

count=$(tr -cd '\0' <"${TMPDIR:-/tmp}/quorl-layout.$$" | wc -c)
((count > 0)) || { echo "FAIL: no source file found in $PWD" >&2; exit 1; }
# clang-format names each line that differs; xargs fails if any file does.
xargs -0 -P 8 -n 20 clang-format --dry-run --Werror <"${TMPDIR:-/tmp}/quorl-layout.$$" ||
  { echo "FAIL: laid out otherwise than .clang-format says (clang-format -i FILE lays it out)" >&2; exit 1; }
echo "$count files laid out as .clang-format says"

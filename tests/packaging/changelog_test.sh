#!/usr/bin/env bash
# CHANGELOG.md becomes the package's Debian changelog: released versions
# only, newest first, with their groups, items and dates; a changelog that
# does not say what the project's version holds stops the build.
#   changelog_test.sh DOCUMENTS_PY
source "$(dirname "$0")/lib.sh"
converter=$1

# convert VERSION < MARKDOWN: the Debian changelog on stdout.
convert() {
  cat >"$scratch/CHANGELOG.md"
  rm -f "$scratch/changelog"
  python3 "$converter" changelog "$scratch/CHANGELOG.md" "$scratch/changelog" quorl "$1" \
    "A Sysop <sysop@example.org>" >"$scratch/convert.out" 2>&1 && cat "$scratch/changelog"
}

convert 1.10 >"$scratch/got" <<'MARKDOWN' || fail "conversion failed: $(cat "$scratch/convert.out")"
# Changelog

Introduction, not part of any version.

## [Unreleased]

### Added

- Not yet in a version; left out of the package.

## [1.10] - 2028-02-29

### Changed

- `quorl` keeps `;` and [brackets]; as
  they are, over two lines.
- Second item.

### Fixed

- A fix.

## [1.9] - 2027-01-01

### Added

- The first version.
MARKDOWN
cat >"$scratch/expected" <<'DEBIAN'
quorl (1.10) unstable; urgency=medium

  Changed:
  * quorl keeps ; and [brackets]; as
    they are, over two lines.
  * Second item.

  Fixed:
  * A fix.

 -- A Sysop <sysop@example.org>  Tue, 29 Feb 2028 00:00:00 +0000

quorl (1.9) unstable; urgency=medium

  Added:
  * The first version.

 -- A Sysop <sysop@example.org>  Fri, 01 Jan 2027 00:00:00 +0000
DEBIAN
diff -u "$scratch/expected" "$scratch/got" >"$scratch/diff" || fail "converted changelog:
$(cat "$scratch/diff")"
dpkg-parsechangelog -l "$scratch/got" --all >/dev/null 2>"$scratch/parse.err" &&
  [[ ! -s $scratch/parse.err ]] || fail "dpkg-parsechangelog: $(cat "$scratch/parse.err")"

# Each of these stops the build with a message that names the fault.
cases=(
  "1.2|the newest version in the changelog is 1.1|## [Unreleased]\n\n- new\n\n## [1.1] - 2026-12-22\n\n### Added\n\n- old"
  "1.1|the newest version in the changelog is none|# Changelog\n\n## [Unreleased]\n"
  "1.1|a version heading is|## 1.1 (2026-12-22)\n\n### Added\n\n- x"
  "1.1|is not a date|## [1.1] - 2026-13-01\n\n### Added\n\n- x"
  "1.1|is not a date|## [1.1] - 2026-02-30\n\n### Added\n\n- x"
  "1.1|an item before any|## [1.1] - 2026-12-22\n\n- x"
  "1.1|not an item, a group heading or a continued item|## [1.1] - 2026-12-22\n\n### Added\n\n* x"
)
for case in "${cases[@]}"; do
  IFS='|' read -r version message markdown <<<"$case"
  if printf '%b\n' "$markdown" | convert "$version" >/dev/null; then
    fail "converted without complaint: $markdown"
  fi
  grep -qF "$message" <(tr -s ' \n' ' ' <"$scratch/convert.out") ||
    fail "for $markdown: no '$message' in: $(cat "$scratch/convert.out")"
  [[ ! -e $scratch/changelog ]] || fail "for $markdown: a changelog was written anyway"
done

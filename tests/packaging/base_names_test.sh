#!/usr/bin/env bash
# Every example in the documents a sysop reads names bulletins a DOS board
# can open: a base name of at most 8 characters. The one counter-example,
# the aliases DOSBox makes of a longer name, is on the lines that show
# those aliases (YESTER~1).
#   base_names_test.sh SOURCE_DIR QUORL_PAGE VIEWER_PAGE QUORL_VIEW [FILE...]
source "$(dirname "$0")/lib.sh"
source_dir=$1 page=$2 viewer_page=$3 viewer=$4
shift 4

documents=("$source_dir/README.md" "$source_dir/CHANGELOG.md" "$source_dir/docs/sysop.md"
  "$source_dir/docs/windows.txt.in" "$source_dir/docs/windows.html.in" "$source_dir/docs/dos.txt.in"
  "$source_dir"/packaging/systemd/*)
LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$page" >"$scratch/quorl.1.txt"
LC_ALL=C.UTF-8 MANWIDTH=250 man -l "$viewer_page" >"$scratch/quorl-view.1.txt"
"$viewer" --help >"$scratch/quorl-view.help"
documents+=("$scratch/quorl.1.txt" "$scratch/quorl-view.1.txt" "$scratch/quorl-view.help" "$@")

found=
for document in "${documents[@]}"; do
  [[ -s $document ]] || fail "no document at $document"
  # Bulletin names (stem.ANS, .ASC, .AVT) and the base-name argument of a
  # quorl command that has a directory in it.
  while IFS= read -r line; do
    [[ $line == *YESTER~* ]] && continue
    names=$(grep -Eoi '[^][ /\\`"'"'"'(*=>]+\.(ans|asc|avt)\b' <<<"$line" || true)
    bases=$(grep -Eo 'quorl(\.exe)? +[^ ]+ +[^ ]*[/\\][^ ]*' <<<"$line" | awk '{ print $NF }' || true)
    for name in $names $bases; do
      while [[ $name == *[\`\"\'.,\;:\)] ]]; do name=${name%?}; done
      stem=${name##*[/\\]}
      stem=${stem%.[AaSs][NnSsVv][SsCcTt]}
      # A temporary's name (.NAME.quorl-new-...) starts with a dot of its own.
      stem=${stem#.}
      # The synopsis' placeholder is no example.
      [[ ${stem,,} == base-name ]] && continue
      if ((${#stem} > 8)); then
        found+="${document#"$scratch/"}: $name ($line)"$'\n'
      fi
    done
  done < <(grep -Ei '\.(ans|asc|avt)\b|quorl' "$document" || true)
done
[[ -z $found ]] || fail "examples with a base name over 8 characters:
$found"
echo "every example's base name has at most 8 characters (${#documents[@]} documents)"

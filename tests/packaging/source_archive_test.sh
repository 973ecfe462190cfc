#!/usr/bin/env bash
# The source archive holds the tracked files under quorl-VERSION/ and
# nothing else, and, unpacked in a scratch directory with no .git and no
# network, README's set-up command builds it and runs it on the sample log,
# and its test command configures the tests and passes a few of them: those
# of the sources and the documents, which look at the tree itself, and the
# bulletins' bytes. The whole suite has run in the checkout the archive is
# made of, whose tracked files are the archive's.
#   source_archive_test.sh BUILD_DIR SOURCE_DIR BUILT_PROGRAM SAMPLE_LOG VERSION
# A test of the package workflow, not of the README's test command. Exits 77
# (skipped) in a test run inside the unpacked tree, so that it does not
# unpack and build itself again, and where the source is not a git checkout.
source "$(dirname "$0")/lib.sh"
build=$1 source_dir=$2 built=$3 log=$4 version=$5

if [[ -n ${QUORL_IN_SOURCE_ARCHIVE_TEST:-} ]]; then
  echo "skipped: this is the test run inside an unpacked source archive"
  exit 77
fi
if [[ ! -e $source_dir/.git ]]; then
  echo "skipped: $source_dir is not the git checkout an archive is made from"
  exit 77
fi
command -v git >/dev/null || fail "git is not installed; the archive is made with it"

archive=$build/quorl-$version.tar.gz
rm -f "$archive"
"${CMAKE:-cmake}" --build "$build" --target source_archive >"$scratch/archive.out" 2>&1 ||
  fail "source_archive: $(cat "$scratch/archive.out")"
[[ -f $archive ]] || fail "no $archive: $(cat "$scratch/archive.out")"

tar -tzf "$archive" | grep -v '/$' | LC_ALL=C sort >"$scratch/archived"
git -C "$source_dir" ls-tree -r -z --name-only HEAD | tr '\0' '\n' |
  sed "s|^|quorl-$version/|" | LC_ALL=C sort >"$scratch/tracked"
diff "$scratch/tracked" "$scratch/archived" >"$scratch/files.diff" ||
  fail "the archive's files are not the tracked ones (< tracked, > archived):
$(cat "$scratch/files.diff")"

# Some of the tests run the program as nobody when run as root; nobody must
# be able to reach the unpacked tree.
chmod 755 "$scratch"
mkdir "$scratch/unpacked"
tar -xzf "$archive" -C "$scratch/unpacked"
tree=$scratch/unpacked/quorl-$version
[[ -f $tree/CMakeLists.txt && ! -e $tree/.git ]] || fail "unpacked: $(ls -A "$scratch/unpacked")"

# The commands are read from the README the archive holds: the lines of
# the code blocks in its set-up section.
mapfile -t commands < <(bash "$(dirname "$0")/readme_commands.sh" "$tree/README.md")
sample_run=$(printf '%s\n' "${commands[@]}" | grep 'build-release/quorl tests/data/LASTCALL.BBS out/YESTERDY') ||
  fail "no command in the README's set-up section runs the sample log: ${commands[*]}"
test_command=$(printf '%s\n' "${commands[@]}" | grep '&& cmake --workflow --preset default$') ||
  fail "no '... && cmake --workflow --preset default' in the README's set-up section: ${commands[*]}"
# README's test command up to its workflow, then the workflow's configure
# and build of what the few tests need, and those tests.
few_tests='^(source\.|packaging\.(manual|doc_tables|readme_commands|base_names|changelog)$|BulletinBytesTest\.)'
setup=("$sample_run"
  "${test_command% && cmake --workflow --preset default} && cmake --preset default &&
   cmake --build --preset default --target manual bulletin_tests &&
   ctest --preset default -R '$few_tests'")

# Cut off from the network where a network namespace can be made (root, or
# unprivileged user namespaces); elsewhere the commands run as they are.
offline=(unshare --net --)
if ! unshare --net true 2>/dev/null; then
  echo "note: cannot make a network namespace here; building with the network up"
  offline=()
fi

export QUORL_IN_SOURCE_ARCHIVE_TEST=1
for command in "${setup[@]}"; do
  echo "\$ $command" >>"$scratch/setup.out"
  (cd "$tree" && "${offline[@]}" bash -c "$command") >>"$scratch/setup.out" 2>&1 </dev/null ||
    fail "in the unpacked archive, '$command' failed:
$(grep -Ev '^ *Start |Passed +[0-9.]+ sec$' "$scratch/setup.out" | tail -n 80)"
done

grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$scratch/setup.out" ||
  fail "no passing test run: $(tail -n 30 "$scratch/setup.out")"
echo "in the unpacked archive:"
grep -E 'Test +#|files laid out|tests passed' "$scratch/setup.out"

# The README's run wrote the three bulletins, as the build here writes them.
check_installed_program "$tree/build-release/quorl" "$built" "$log" "$version"
for extension in .ANS .ASC .AVT; do
  cmp "$tree/out/YESTERDY$extension" "$scratch/built/YESTERDAY$extension" ||
    fail "the README's run wrote a different YESTERDY$extension"
done

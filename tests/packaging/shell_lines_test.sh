#!/usr/bin/env bash
# Every shell line of the documents that runs quorl runs as written under
# sh (dash, as cron runs it) and bash, where a sysop tries it or sets
# SHELL=/bin/bash: the code blocks of docs/sysop.md, the examples of the
# manual page and the crontab example, their crontab times taken off. Each
# runs on a good caller log and on a missing one, with /bbs in a scratch
# folder, the built program as /usr/bin/quorl and a logger that writes to
# a file. A good run makes the bulletins and logs nothing; a failed one
# makes none, and what a line logs of the exit status is the program's 1.
#   shell_lines_test.sh SOURCE_DIR BUILT_PROGRAM SAMPLE_LOG
source "$(dirname "$0")/lib.sh"
source_dir=$1 built=$2 sample=$3

# The lines that run the program: in the Markdown guide's fenced blocks,
# between the manual page's .EX and .EE (its escapes undone), and in the
# crontab example.
{
  awk '/^ *```/ { inside = !inside; next } inside' "$source_dir/docs/sysop.md"
  awk '/^\.EX/ { inside = 1; next } /^\.EE/ { inside = 0 } inside' "$source_dir/man/quorl.1.in" |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g'
  grep -v '^#' "$source_dir/packaging/examples/crontab"
} | sed -e 's/^ *//' | grep -E '(^|[ /])quorl ' | sort -u >"$scratch/lines"
grep -qF '$?' "$scratch/lines" || fail "no documented line logs the exit status: $(cat "$scratch/lines")"

mkdir -p "$scratch/bin"
ln -s "$(realpath "$built")" "$scratch/bin/quorl"
cat >"$scratch/bin/logger" <<'LOGGER'
#!/bin/sh
echo "$*" >>"$LOGGED"
LOGGER
chmod +x "$scratch/bin/logger"
export LOGGED=$scratch/logged

count=0
while IFS= read -r line; do
  # A crontab line's five time fields go; the rest is cron's shell line.
  command=$(sed -E 's/^([0-9*,\/-]+ +){5}//' <<<"$line")
  command=${command//\/usr\/bin\/quorl/quorl}
  command=${command//\/bbs\//$scratch\/bbs\/}
  for shell in sh bash; do
    for run in good failing; do
      what="$shell, $run run: $line"
      rm -rf "$scratch/bbs" "$LOGGED"
      mkdir -p "$scratch/bbs/text" "$scratch/bbs/log"
      [[ $run == good ]] && cp "$sample" "$scratch/bbs/LASTCALL.BBS"
      status=0
      PATH=$scratch/bin:$PATH "$shell" -c "$command" >"$scratch/out" 2>&1 </dev/null || status=$?
      logged=$(cat "$scratch/bbs/log/"* "$LOGGED" 2>/dev/null || true)
      if [[ $run == good ]]; then
        [[ $status -eq 0 ]] || fail "$what: status $status: $(cat "$scratch/out")"
        [[ -z $logged ]] || fail "$what: logged: $logged"
        for extension in .ANS .ASC .AVT; do
          [[ -s $scratch/bbs/text/YESTERDY$extension ]] || fail "$what: no YESTERDY$extension"
        done
      else
        [[ $status -ne 0 || $command == *"||"* ]] || fail "$what: status 0"
        [[ -z $(ls "$scratch/bbs/text") ]] || fail "$what: made $(ls "$scratch/bbs/text")"
        if [[ $command == *'$?'* ]]; then
          [[ $logged == *"exit status 1"* && $logged != *"exit status 0"* ]] ||
            fail "$what: logged '$logged', not the exit status 1"
        fi
      fi
    done
  done
  count=$((count + 1))
done <"$scratch/lines"
echo "each of the $count documented lines that run quorl tells the truth under sh and bash"

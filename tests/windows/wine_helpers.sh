# shellcheck shell=bash
# What the scripts that run Windows programs under Wine share; sourced,
# with these set first:
#   wine_run  tests/windows/wine_run.sh    prefix   the Wine prefix
#   scratch   a folder of the script's own  hold_exe hold_file.exe (for hold_open)
# and a function fail MESSAGE that records a failure.
# Wine's own restarts are noted in $scratch/wine_restarts (restarts_said
# prints them).
export WINE_RUN_NOTES=$scratch/wine_restarts

# A Linux path as a Windows program names it, in Wine's Z: drive.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# What Wine drew on a terminal, without its escape sequences, and without
# spaces (Wine moves the cursor over them).
drawn() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d '\r '; }

# Whether the run in_console started (its_run) is still going, and so
# worth waiting for.
running() { [[ -z ${its_run:-} ]] || kill -0 "$its_run" 2>/dev/null; }

# Waits (up to a minute, and while the run goes on) until a file matching
# the glob exists.
await() {
  local tries=600
  until compgen -G "$1" >/dev/null; do
    running || return 1
    ((--tries > 0)) || { echo "never saw $1" >&2; return 1; }
    sleep 0.1
  done
}

# Waits (up to a minute, and while the run goes on) until Wine has taken
# the terminal of in_console's run NAME for the console: it stops echoing
# and gives keys as they come. Wine does so once the program first draws on
# the console; before, the terminal itself echoes what is typed.
#   await_console NAME
await_console() {
  local tries=600 tty settings
  until tty=$(cat "$scratch/$1.tty" 2>/dev/null) && settings=$(stty -a -F "$tty" 2>/dev/null) &&
    grep -qw -- -icanon <<<"$settings" && grep -qw -- -echo <<<"$settings"; do
    running || return 1
    ((--tries > 0)) || { echo "Wine never took the terminal of $1" >&2; return 1; }
    sleep 0.1
  done
}

# Holds PATH open as a board node showing a bulletin does, without sharing
# its deletion (or sharing it too, with --share-delete before NAME), until
# let_go NAME: hold_open [--share-delete] NAME PATH. Gives 1 (and says
# why) if hold_file.exe did not get hold of it within a minute. Its input
# is a FIFO that a process of its own keeps open, not this shell: the
# programs the script starts meanwhile must not keep it open past let_go.
declare -A holder_pid holder_feed
hold_open() {
  local mode=()
  [[ $1 == --share-delete ]] && mode=("$1") && shift
  local name=$1 path=$2 tries=600
  rm -f "$scratch/$name.holding" "$scratch/$name.holder"
  mkfifo "$scratch/$name.holding"
  "$wine_run" "$prefix" "$hold_exe" "${mode[@]}" "$(windows_path "$path")" \
    <"$scratch/$name.holding" >"$scratch/$name.holder" 2>&1 &
  holder_pid[$name]=$!
  sleep infinity >"$scratch/$name.holding" &
  holder_feed[$name]=$!
  until grep -q held "$scratch/$name.holder"; do
    if ((--tries == 0)) || ! kill -0 "${holder_pid[$name]}" 2>/dev/null; then
      echo "hold_file.exe never held $path: $(cat "$scratch/$name.holder")" >&2
      let_go "$name"
      return 1
    fi
    sleep 0.1
  done
}
let_go() {
  local name=$1 feed=${holder_feed[$1]:-}
  [[ -n $feed ]] || return 0
  kill "$feed" 2>/dev/null
  wait "$feed" 2>/dev/null
  wait "${holder_pid[$name]}" || true
  unset "holder_feed[$name]" "holder_pid[$name]"
}

# Runs quorl.exe in a pseudo-terminal, which gives it a console, with
# `feed` (a function given NAME) writing to its keyboard until the run has
# ended:  in_console NAME FEED ARGUMENT...
# Its screen goes to NAME.out, its status to NAME.status, the terminal's
# name to NAME.tty; AFTER, when set,
# is run in the same terminal once quorl.exe has ended; SIZE, when set
# ("rows 17 cols 80"), is the terminal's size for the run. A run in which Wine
# failed by itself is made again, at most twice, and the restart noted.
in_console() {
  local name=$1 feed=$2 attempt
  shift 2
  local command
  command="${SIZE:+stty $SIZE; }tty >$(printf '%q' "$scratch/$name.tty"); $(printf '%q ' "$wine_run" "$prefix" "$exe" "$@")"
  command+="; echo \$? >$(printf '%q' "$scratch/$name.status")${AFTER:+; $AFTER}"
  for ((attempt = 0; ; ++attempt)); do
    rm -f "$scratch/$name.keys" "$scratch/$name.status" "$scratch/$name.tty"
    mkfifo "$scratch/$name.keys"
    script -qec "$command" /dev/null <"$scratch/$name.keys" >"$scratch/$name.out" &
    local its_run=$!
    {
      "$feed" "$name"
      # The terminal stays open until the run has ended.
      while running; do sleep 0.1; done
    } >"$scratch/$name.keys"
    wait "$its_run"
    [[ -s $scratch/$name.status ]] || echo none >"$scratch/$name.status"
    local wine_line
    wine_line=$(drawn "$scratch/$name.out" | grep -a -m 1 'wineclienterror:' || true)
    if [[ -z $wine_line ]] || ((attempt == 2)); then break; fi
    echo "in_console: Wine failed by itself in $name ($wine_line): restart $((attempt + 1)) of 2" \
      >>"$WINE_RUN_NOTES"
  done
}
no_keys() { :; }

# Prints each restart of a run Wine failed by itself.
restarts_said() {
  [[ -s $WINE_RUN_NOTES ]] && cat "$WINE_RUN_NOTES"
  return 0
}

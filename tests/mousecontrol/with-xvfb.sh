#!/usr/bin/env bash
# usage: with-xvfb.sh SERVERS COMMAND [ARGS...]
# Starts SERVERS private Xvfb servers on free display numbers, runs COMMAND with
# their numbers in QV_XVFB_DISPLAYS (space-separated), then stops them. The
# servers do not reset when their last client leaves, so the pointer stays put.
set -u
count=$1
shift
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qv-xvfb.XXXXXX")
pids=()

stop_servers() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap stop_servers EXIT
trap 'exit 143' TERM INT HUP

for ((i = 0; i < count; i++)); do
  # -displayfd takes the first free display number and reports it when ready.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset +extension XTEST \
    3>"$tmp/display$i" >"$tmp/log$i" 2>&1 &
  pids+=($!)
done

displays=()
for ((i = 0; i < count; i++)); do
  # Xvfb writes the number and its newline in one go once it listens.
  for ((t = 0; t < 400; t++)); do
    [[ -s $tmp/display$i ]] && break
    sleep 0.05
  done
  n=$(tr -d '\n' <"$tmp/display$i")
  if [[ -z $n ]]; then
    echo "with-xvfb.sh: Xvfb did not start" >&2
    cat "$tmp/log$i" >&2
    exit 1
  fi
  displays+=("$n")
done

export QV_XVFB_DISPLAYS="${displays[*]}"
"$@"

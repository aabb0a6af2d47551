# The end-to-end scripts' common frame, sourced by each: a work folder that goes on exit with
# the processes started into it, a failure report, and polling.
#
# e2e_start NAME TOOL...: skips the test (status 77) when a tool is missing, makes $work and
# stops the processes listed in pids (last first) on exit, after the script's before_cleanup
# function if it has one. wait_interval is the polling step of wait_for (seconds).

e2e_start() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d "/tmp/$name.XXXXXX")
  pids=()
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  if declare -F before_cleanup >/dev/null; then before_cleanup; fi
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}

# fail MESSAGE...: reports what the receivers got so far and the end of every log, then exits 1.
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/received*.txt "$work"/received*.bin; do
    if [[ -f $f ]]; then
      echo "${f##*/} so far: $(od -An -c "$f" | tr -s ' ' | tail -c 400)" >&2
    fi
  done
  for f in "$work"/*.log; do
    if [[ -s $f ]]; then
      echo "--- ${f##*/}:" >&2
      tail -n 20 "$f" >&2
    fi
  done
  exit 1
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds, failing after SECONDS.
wait_interval=0.05
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out waiting for $what"
    sleep "$wait_interval"
  done
}

# expect_idle PID NAME: measures the CPU time the process takes over idle_seconds and fails when
# it is more than 1% of one core. Over one second a few stray ticks (a busy machine delaying a
# repaint or an event) swing the figure; over several seconds one threshold holds everywhere.
idle_seconds=5
expect_idle() {
  local pid=$1 name=$2 hz before after ticks
  hz=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$idle_seconds" # the measuring interval, not a wait for readiness
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  ticks=$((after - before))
  echo "$name idle: $ticks clock ticks of CPU in $idle_seconds s (tick = 1/$hz s)"
  ((ticks * 100 <= hz * idle_seconds)) ||
    fail "$name used $ticks ticks of CPU in $idle_seconds s while idle (limit: 1% of a core)"
}

# Sourced by the test scripts. timed NAME COMMAND...: runs the command and adds a line
# "NAME<tab>seconds" to build/stage-times.txt, which scripts/test-times.sh prints.
timed() {
  local name=$1 started=$SECONDS rc
  shift
  "$@"
  rc=$?
  printf '%s\t%d\n' "$name" "$((SECONDS - started))" >>build/stage-times.txt
  return "$rc"
}

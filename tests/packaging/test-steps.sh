# Steps shared by the packaging tests, sourced after the script sets $scratch (each msiexec
# step's log goes there) and defines wine. A script may define check_step, run after each
# step with $output and $status set.

# Shortcuts stay in the prefix: Wine's menu builder would copy them to the machine's own desktop menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Wine shows the Unix file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# run NAME EXPECTED_EXIT COMMAND...: the output and the exit code are kept in $output and $status.
# EXPECTED_EXIT "nonzero" takes any failure.
output=
status=
run() {
  local name=$1 expected=$2 started=$SECONDS
  shift 2
  output=$("$@" 2>&1)
  status=$?
  echo "=== $name: exit $status ($((SECONDS - started)) s)"
  [[ -z $output ]] || echo "$output"
  if [[ $expected == nonzero ]]; then
    ((status != 0)) || fail "$name: exit 0, expected a failure"
  else
    [[ $status == "$expected" ]] || fail "$name: exit $status, expected $expected"
  fi
  if declare -F check_step >/dev/null; then check_step "$name"; fi
}

# msiexec's result is a Windows code; Wine hands on its low byte: 1603 (installation failed) is 67.
# Each step keeps its verbose log, scratch/<step>.log; an unexpected result shows why from it.
msi() {
  local log="$scratch/${1// /-}.log"
  run "$1" "$2" wine msiexec "${@:3}" /qn /l*v "$(windows_path "$log")"
  [[ $status == "$2" ]] || grep -aiE 'return value 3|error|note:' "$log" | tail -n 20
}

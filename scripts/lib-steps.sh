# Shared by scripts/test: runs named steps and keeps the minutes each took;
# the table is printed when the script ends, after a failure too (the step
# that failed is marked).
#
#   . scripts/lib-steps.sh
#   step NAME COMMAND [ARGUMENTS...]

steps_table=()
steps_current=
steps_started=0
steps_all_started=$SECONDS

# Seconds as minutes with one decimal.
steps_minutes() { awk -v s="$1" 'BEGIN { printf "%5.1f", s / 60 }'; }

step() {
  local name=$1
  shift
  echo "== $name"
  steps_current=$name
  steps_started=$SECONDS
  "$@"
  steps_table+=("$(steps_minutes $((SECONDS - steps_started))) min  $name")
  steps_current=
}

steps_print_table() {
  local status=$?
  if [ -n "$steps_current" ]; then
    steps_table+=("$(steps_minutes $((SECONDS - steps_started))) min  $steps_current  (failed)")
  fi
  echo "== minutes per step"
  printf '%s\n' "${steps_table[@]}"
  echo "$(steps_minutes $((SECONDS - steps_all_started))) min  in all"
  return "$status"
}
trap steps_print_table EXIT

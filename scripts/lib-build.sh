# Shared by scripts/test and scripts/check-builds: builds a configured build
# folder, keeps the output in <folder>/build.log and fails when the build fails
# (status 1) or the compiler gives a warning (status 2).
#
#   . scripts/lib-build.sh
#   build_without_warnings BUILD_FOLDER JOBS

build_without_warnings() {
  local dir=$1 jobs=$2
  local log=$dir/build.log
  if ! cmake --build "$dir" -j "$jobs" >"$log" 2>&1; then
    cat "$log"
    echo "the build in $dir failed" >&2
    return 1
  fi
  if grep -q "warning:" "$log"; then
    grep -B2 -A6 "warning:" "$log"
    echo "the build in $dir gives warnings" >&2
    # The objects are built and would not be compiled again: without them the
    # next run compiles everything and shows the warnings again.
    cmake --build "$dir" --target clean >/dev/null
    return 2
  fi
}

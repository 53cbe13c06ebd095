# Sourced by the benchmark scripts that run a benchmark program RUNS times:
#   bench_options DEFAULT_RUNS DEFAULT_BENCH TARGET "$@"
# reads -n RUNS and -b BENCH into $runs and $bench, checks them, and names
# TARGET in the message when the program is missing. The checks of their own
# options and needs the other scripts share are below it.
bench_options() {
  runs=$1
  bench=$2
  local target=$3
  shift 3
  local opt OPTIND=1
  while getopts "n:b:" opt; do
    case $opt in
      n) runs=$OPTARG ;;
      b) bench=$OPTARG ;;
      *) echo "usage: $0 [-n RUNS] [-b BENCH]" >&2; exit 1 ;;
    esac
  done
  bench_whole_numbers -n "$runs"
  [ -x "$bench" ] || { echo "$0: $bench is missing (cmake -DKESTROV_BENCH=ON, target $target)" >&2; exit 1; }
}

# The benchmark programs that build their own namespaces, run whole:
#   bench_namespaced DEFAULT_BENCH "$@"
# reads -b BENCH, checks it and root, and runs it, printing its table.
bench_namespaced() {
  local bench=$1
  shift
  local opt OPTIND=1
  while getopts "b:" opt; do
    case $opt in
      b) bench=$OPTARG ;;
      *) echo "usage: $0 [-b BENCH]" >&2; exit 1 ;;
    esac
  done
  [ -x "$bench" ] || { echo "$0: $bench is missing (cmake -DKESTROV_BENCH=ON)" >&2; exit 1; }
  bench_needs_root "the namespaces need root"
  exec "$bench" --benchmark_counters_tabular=true
}

#   bench_whole_numbers -n "$runs" -s "$songs" ...
# exits naming the option whose value is not a whole number above 0.
bench_whole_numbers() {
  while [ $# -ge 2 ]; do
    [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "$0: $1: '$2' is not a whole number above 0" >&2; exit 1; }
    shift 2
  done
}

#   bench_needs_root "the namespace needs root"
# exits with that message unless the script runs as root.
bench_needs_root() {
  [ "$(id -u)" -eq 0 ] || { echo "$0: $1" >&2; exit 1; }
}

#   bench_needs_tools sox curl ...
# exits naming the first one not installed (scripts/install-deps.sh --tests
# installs them all).
bench_needs_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh --tests)" >&2; exit 1; }
  done
}

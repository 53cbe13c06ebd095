# Sourced by the benchmark scripts that run a benchmark program RUNS times:
#   bench_options DEFAULT_RUNS DEFAULT_BENCH TARGET "$@"
# reads -n RUNS and -b BENCH into $runs and $bench, checks them, and names
# TARGET in the message when the program is missing.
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
  [[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$0: -n: '$runs' is not a whole number above 0" >&2; exit 1; }
  [ -x "$bench" ] || { echo "$0: $bench is missing (cmake -DKESTROV_BENCH=ON, target $target)" >&2; exit 1; }
}

# shellcheck shell=bash
# What the paired bench scripts share (sourced, not run): a scratch folder, and timings of two
# shell commands run in turn, so that a machine whose speed drifts (other work on it) moves
# both alike, and the ratio is taken pair by pair.
#
#   paired RUNS 'COMMAND A' 'COMMAND B'
#
# runs each command once unmeasured, then A, B, A, B ... RUNS times each, and prints
# "<median seconds of A> <median seconds of B> <median of the ratios A/B>".

# need_programs PATH...: stops the script unless each PATH is a program that can run.
need_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "no program at $program (build it first, or pass its path)" >&2; exit 2; }
  done
}

# A scratch folder for the script, in $work, removed when it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median of the numbers on standard input.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) printf "%.4f", v[(NR + 1) / 2]; else printf "%.4f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

paired() {
  local runs=$1 a=$2 b=$3 i start middle end
  local times=()
  eval "$a"
  eval "$b"
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    eval "$a"
    middle=$EPOCHREALTIME
    eval "$b"
    end=$EPOCHREALTIME
    times+=("$start $middle $end")
  done
  local seconds_a seconds_b ratio
  seconds_a=$(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $2 - $1 }' | median)
  seconds_b=$(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", $3 - $2 }' | median)
  ratio=$(printf '%s\n' "${times[@]}" | awk '{ printf "%.6f\n", ($2 - $1) / ($3 - $2) }' | median)
  echo "$seconds_a $seconds_b $ratio"
}

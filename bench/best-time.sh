# Sourced by the benchmark scripts. best_time INPUT COMMAND...: the best of three runs of
# COMMAND in seconds, INPUT its standard input, its output thrown away.
best_time() {
    local input=$1 best_time= start end t
    shift
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" < "$input" > /dev/null
        end=$(date +%s.%N)
        t=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')
        if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN { exit !(a < b) }'; then best_time=$t; fi
    done
    echo "$best_time"
}

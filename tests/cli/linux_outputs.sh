#!/usr/bin/env bash
# The Linux zarvo-address-cli's answers, for the Windows one to be compared with under Wine:
# inputs of every shape into DIR, and for each run the Linux program's standard output, standard
# error and exit status. DIR/runs.tsv lists the runs, one a line: its number, the input's name and
# the arguments, tab-separated. Without a Linux program, DIR/runs.tsv says why in its first line
# ("skip" and the reason), and the comparison is skipped.
#
#   tests/cli/linux_outputs.sh LINUX_CLI DIR
set -euo pipefail

cli=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
if [ ! -x "$cli" ]; then
  printf 'skip\tno Linux program at %s (build the linux preset first)\n' "$cli" > "$dir/runs.tsv"
  exit 0
fi

# Field texts of every bank: each bank's edges of areas and register blocks, then random values
# in the shapes people type (six digits, the bank form, 0x, bank and offset apart with a CRLF, a
# junk text longer than 18 characters). Over a mebibyte, so that the parallel path converts it.
awk -v limit=1179648 'BEGIN {
    split("0000 1FFF 2000 2100 213F 2140 2183 2184 21FF 2200 23FF 2400 3000 37FF 3800 4000 " \
          "4016 4200 421F 4300 437F 4380 5FFF 6000 7FFF 8000 BFFF C000 FFFF", edge, " ")
    for (bank = 0; bank < 256; bank++)
        for (e = 1; e in edge; e++) { line = sprintf("%02X%s\n", bank, edge[e]); printf "%s", line; bytes += length(line) }
    srand(1)
    for (i = 0; bytes < limit; i++) {
        v = int(rand() * 16777216); b = int(v / 65536); o = v % 65536
        k = i % 5
        if (k == 0) line = sprintf("%06X\n", v)
        else if (k == 1) line = sprintf("$%02X:%04X\n", b, o)
        else if (k == 2) line = sprintf("0x%x\n", v)
        else if (k == 3) line = sprintf("%02x %04x\r\n", b, o)
        else line = sprintf("zz-%06X-%06X-tail\n", v, int(rand() * 16777216))
        printf "%s", line; bytes += length(line)
    }
}' > "$dir/fields.txt"

# PC offsets up to 16 MiB, half of them below 8 MiB.
awk -v limit=1179648 'BEGIN {
    srand(2)
    for (i = 0; bytes < limit; i++) {
        v = int(rand() * (i % 2 ? 16777216 : 8388608))
        k = i % 4
        if (k == 0) line = sprintf("%06X\n", v)
        else if (k == 1) line = sprintf("%02X:%04X\n", int(v / 65536), v % 65536)
        else if (k == 2) line = sprintf("0x%x\r\n", v)
        else line = sprintf("%d\n", v)
        printf "%s", line; bytes += length(line)
    }
}' > "$dir/offsets.txt"
# The first lines of each, for the forms whose lines are long (--aliases, --json).
head -n 15000 "$dir/fields.txt" > "$dir/fields-15000.txt"
head -n 15000 "$dir/offsets.txt" > "$dir/offsets-15000.txt"

# Cheat codes: Game Genie with its hyphen, Pro Action Replay, and now and then a text that is
# neither; and ADDRESS=VALUE for Game Genie codes.
awk 'BEGIN {
    srand(3)
    for (i = 0; i < 20000; i++) {
        a = int(rand() * 65536); b = int(rand() * 65536)
        if (i % 997 == 5) print "not-a-code"
        else if (i % 2) printf "%04X-%04X\n", a, b
        else printf "%04X%04X\n", a, b
    }
}' > "$dir/codes.txt"
awk 'BEGIN {
    srand(4)
    for (i = 0; i < 20000; i++) {
        v = int(rand() * 16777216)
        if (i % 2) printf "$%02X:%04X=%02X\n", int(v / 65536), v % 65536, int(rand() * 256)
        else printf "%06X=%02X\n", v, int(rand() * 256)
    }
}' > "$dir/writes.txt"

n=0
# run INPUT ARGS...: one run of the Linux program, listed for the Windows one.
run() {
  local input=$1 status=0
  shift
  "$cli" "$@" < "$dir/$input" > "$dir/linux-$n.out" 2> "$dir/linux-$n.err" || status=$?
  echo "$status" > "$dir/linux-$n.status"
  (IFS=$'\t'; printf '%s\t%s\t%s\n' "$n" "$input" "$*") >> "$dir/runs.tsv"
  n=$((n + 1))
}

: > "$dir/runs.tsv"
maps=(lorom lorom80 hirom exlorom exhirom ram vram sa1 superfx)
for map in "${maps[@]}" "sa1 --sa1-banks 84,05,86,07 --bmaps 1F"; do
  # shellcheck disable=SC2086
  {
    run fields.txt --map $map
    run offsets.txt --map $map --pc --header
    for form in "--header --format --aliases" "--json --aliases"; do
      run fields-15000.txt --map $map $form
      run offsets-15000.txt --map $map --pc $form
    done
  }
done
for map in lorom hirom exhirom sa1; do
  run codes.txt --cheat --map "$map"
  run codes.txt --cheat --map "$map" --header --json
done
run writes.txt --to-game-genie
run writes.txt --to-game-genie --json

# Shared by the comparison scripts: sourced, not run.

# 500 flow files of 200 records in fixed columns, PREFIX000.dat on, in
# FOLDER, with FOLDER/names listing them and ending in an empty line. MONTH
# is awk that sets a month's value v and its columns text, from rand() after
# srand(SEED).
generate_flow_files() {
  local folder=$1 prefix=$2 seed=$3 month=$4
  mkdir -p "$folder"
  awk -v folder="$folder" -v prefix="$prefix" -v seed="$seed" 'BEGIN {
    srand(seed)
    for (f = 0; f < 500; f++) {
      name = sprintf("%s%03d.dat", prefix, f)
      for (n = 0; n < 200; n++) {
        line = sprintf("    %4d", 1800 + n); total = 0
        for (m = 0; m < 12; m++) { '"$month"'; total += v; line = line text }
        printf "%s %9.2f\r\n", line, total > (folder "/" name)
      }
      close(folder "/" name)
      names = names name "\n"
    }
    printf "%s\n", names > (folder "/names")
  }'
}

# The generated workload: values of several magnitudes.
generate_workload() {
  generate_flow_files "$1" f 1992 'v = rand() * 10 ^ (1 + int(rand() * 3)); text = sprintf(" %7.2f", v)'
}

# The mixed workload: each month is above 10000.0 (one decimal) or below it
# (two decimals) at random, so that nearly every ranked line has another mix
# of the two than the line before.
generate_mixed_workload() {
  generate_flow_files "$1" m 2027 \
    'if (rand() < 0.3) { v = 10000.5 + rand() * 50000; text = sprintf(" %7.1f", v) } else { v = rand() * 9000; text = sprintf(" %7.2f", v) }'
}

# The CPU seconds of one run of a command, measured by kolv_measure ($measure).
cpu_of() { "$measure" "$@" 2>&1 >/dev/null | sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p'; }

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

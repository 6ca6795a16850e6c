#!/usr/bin/env bash
# Writes the symbol order that the programs are linked with (cmake/startup_order.txt): the
# functions that a run of a program executes and the data it reads or writes, each list in
# name order (a run of the program again gives the same file), so that the linker lays them
# out together in a few pages.
#
#   bench/tools/startup_order.sh PROGRAM INPUT >cmake/startup_order.txt
#
# PROGRAM is a statically linked program of the build (build-bench/sortvec with a short
# session is what the order was made from). valgrind runs the program twice: callgrind
# names the functions, lackey the addresses of the data touched. valgrind shows the program
# a processor of its own and no kernel-provided shared object, so what the C library runs
# for those on a real machine is added by name: the string and memory functions it picks
# for the processor, and the entering and lookup of the kernel's shared object.
set -euo pipefail
program=$1
input=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/cg" "$program" <"$input" \
  >/dev/null 2>&1
valgrind --tool=lackey --trace-mem=yes --log-file="$work/mem" "$program" <"$input" >/dev/null
nm -S -n "$program" >"$work/symbols"

echo "# Functions and data of a start, a console READ and WRITE and the exit, placed first."
echo "# Written by bench/tools/startup_order.sh; a name the link does not have is passed over."
echo "# Functions"
grep -oE '^c?fn=\([0-9]+\) .*' "$work/cg" | sed -E 's/^c?fn=\([0-9]+\) //' |
  grep -v -e '^0x' -e '^(below main)' | sed "s/'[0-9]*\$//" |
  {
    cat
    for f in memmove memcpy mempcpy memset; do
      printf '__%s_avx512_unaligned_erms\n__%s_evex_unaligned_erms\n' "$f" "$f"
    done
    for f in memchr memcmp rawmemchr stpcpy strchr strchrnul strcmp strcpy strlen strncmp \
      strnlen strrchr; do
      printf '__%s_evex\n' "$f"
    done
    printf '%s\n' _dl_new_object _dl_add_to_namespace_list _dl_setup_hash _dl_lookup_symbol_x \
      do_lookup_x check_match _dl_name_match_p handle_amd
  } | LC_ALL=C sort -u
echo "# Data"
python3 - "$work/symbols" "$work/mem" <<'EOF'
import bisect, re, sys
symbols = []
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) == 4 and p[2] in "rRdDbBuVv":
        symbols.append((int(p[0], 16), int(p[1], 16), p[3]))
symbols.sort()
starts = [s[0] for s in symbols]
seen = {}
for line in open(sys.argv[2]):
    m = re.match(r"\s*[LSM] ([0-9a-f]+),", line)
    if not m:
        continue
    a = int(m.group(1), 16)
    i = bisect.bisect_right(starts, a) - 1
    if i >= 0 and symbols[i][0] <= a < symbols[i][0] + max(symbols[i][1], 1):
        name = symbols[i][2]
        # Switch tables are numbered anew at every compile.
        if not name.startswith("CSWTCH."):
            seen[name] = symbols[i][1]
# Buffers of 16 KiB and more come after the rest: a run touches only their first pages, and
# placed behind the small data the first of those is one the small data fill anyway.
print("\n".join(sorted(n for n in seen if seen[n] < 16384)))
print("\n".join(sorted(n for n in seen if seen[n] >= 16384)))
EOF

#!/bin/sh
# The rescue benchmark of another commit's flux decoder beside the working
# tree's, class by class, on the same corpus: today's flux writer and
# benchmark, built once in BUILD_DIR with the working tree's decoder and once
# in a temporary copy of COMMIT's source (its decoder and all it needs, as
# they were), over which only tools/flux_writer.* and the benchmark are laid.
# usage: rescue_against.sh BUILD_DIR COMMIT [REVOLUTIONS [NAME]]
#   NAME: only the classes whose name holds it.
# Its status is that of the working tree's benchmark: 1 when it read a sector
# wrong.
set -eu
if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: $0 BUILD_DIR COMMIT [REVOLUTIONS [NAME]]" >&2
  exit 2
fi
build=$1
commit=$2
revolutions=${3:-3}
name=${4:-}
source=$(cd "$(dirname "$0")/../.." && pwd)
short=$(git -C "$source" rev-parse --short "$commit^{commit}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target rescue_benchmark > "$work/build-today.log" 2>&1 || {
  cat "$work/build-today.log" >&2
  echo "$0: the working tree's benchmark does not build in $build" >&2
  exit 3
}
today=$build/tests/rescue_benchmark

mkdir "$work/src"
git -C "$source" archive "$short" | tar -x -C "$work/src"
for file in tools/flux_writer.h tools/flux_writer.cpp tests/benchmarks/rescue_benchmark.cpp; do
  cp "$source/$file" "$work/src/$file"
done
# A commit from before the benchmark gets its target as today's tree has it.
if ! grep -q rescue_benchmark "$work/src/tests/CMakeLists.txt"; then
  cat >> "$work/src/tests/CMakeLists.txt" << 'EOF'
add_executable(rescue_benchmark benchmarks/rescue_benchmark.cpp)
target_link_libraries(rescue_benchmark PRIVATE rupotxt_images tool_support)
target_include_directories(rescue_benchmark PRIVATE ${CMAKE_SOURCE_DIR})
EOF
fi
jobs=$(nproc 2> /dev/null || echo 2)
{
  cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DRUPOTXT_TESTS=ON -DRUPOTXT_BENCHMARKS=ON &&
    cmake --build "$work/build" -j "$jobs" --target rescue_benchmark
} > "$work/build-$short.log" 2>&1 || {
  tail -n 40 "$work/build-$short.log" >&2
  echo "$0: the benchmark does not build against $short's decoder" >&2
  exit 3
}
old=$work/build/tests/rescue_benchmark

status=0
"$today" "$revolutions" "$name" > "$work/today.txt" || status=$?
[ "$status" -le 1 ] || exit "$status"
"$old" "$revolutions" "$name" > "$work/old.txt" || [ $? -le 1 ]

# Each row's last five fields are its figures, the rest its class's name.
echo "$(head -n 1 "$work/today.txt"); each side: read well, reconstructed, lost, lost%, wrong"
awk -v old="$short" '
  FNR <= 2 { next }
  {
    name = $1
    for (i = 2; i <= NF - 5; ++i) name = name " " $i
    figures = sprintf("%5d %5d %5d %6s %4d", $(NF - 4), $(NF - 3), $(NF - 2), $(NF - 1), $NF)
  }
  FILENAME == ARGV[1] { of_old[name] = figures; next }
  {
    if (!header++) printf "%-38s | %-30s | %s\n", "class", "working tree", old
    printf "%-38s | %-30s | %s\n", name, figures, (name in of_old) ? of_old[name] : "(no such class)"
  }
' "$work/old.txt" "$work/today.txt"
exit "$status"

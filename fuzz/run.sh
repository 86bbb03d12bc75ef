#!/usr/bin/env bash
# Builds the model-file fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan on) and
# runs each for a bounded time from a corpus seeded with the real models and the fixtures.
#   bash fuzz/run.sh <work dir> <seconds per target> [target...]
# Targets: obj sab pof import (all four by default; import needs assimp's library and its tool,
# which writes the seeds from the real models). The corpus of each target stays in
# <work dir>/corpus-<target>, its output in <work dir>/log-<target>; the files a target writes
# go to <work dir>/files (give a work dir in memory, /dev/shm, for long runs).
# KAVLO_FUZZ_ARGS adds libFuzzer options (-runs=N, -fork=N, -seed=N).
# The last line of each target's report is its "Done" line: runs, seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:?work dir}"
seconds="${2:-5}"
shift 2 || true
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(obj sab pof import)
mkdir -p "$work/obj" "$work/files"
work="$(cd "$work" && pwd)"
cxx="${KAVLO_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++
common=(-std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -ffp-contract=off
        -I"$root/include" -I"$root/model" -I"$root/import" -I"$root/fuzz")
sources=(kavloModel kavloModelRecord kavloModelFile kavloModelFmtMtl kavloModelFmtObj kavloModelFmtObjQuick kavloModelFmtObjRead kavloModelFmtSab kavloModelFmtPof kavloModelFmtShared kavloPortable)
shared="${KAVLO_SHARED:-$root/../shared}"
headers=("$root"/model/*.h "$root"/include/*.h "$root"/import/*.h "$root"/fuzz/fuzzCommon.h)

# Rebuilds out when any of the later files is newer.
stale() {
  local out="$1" f
  shift
  [ -e "$out" ] || return 0
  for f in "$@"; do [ "$f" -nt "$out" ] && return 0; done
  return 1
}

objects=()
for s in "${sources[@]}"; do
  o="$work/obj/$s.o"
  src="$root/model/$s.cpp"
  [ -f "$src" ] || src="$root/util/$s.cpp"
  if stale "$o" "$src" "${headers[@]}"; then
    "$cxx" "${common[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$o"
  fi
  objects+=("$o")
done

seed() {
  local t="$1" c="$work/corpus-$t" f mtl
  mkdir -p "$c"
  case "$t" in
    obj)
      # An OBJ seed with its library: the text, a line "%%MTL", the library's text.
      for f in "$shared"/models/*.obj "$root"/tests/data/model/*.obj; do
        [ -f "$f" ] || continue
        mtl="$(sed -n 's/^mtllib \([^ \r]*\).*/\1/p' "$f" | head -n 1)"
        if [ -n "$mtl" ] && [ -f "$(dirname "$f")/$mtl" ]; then
          { sed 's/^mtllib .*/mtllib m.mtl/' "$f"; printf '\n%%%%MTL\n'; cat "$(dirname "$f")/$mtl"; } \
            > "$c/seed-$(basename "$f")"
        else
          cp "$f" "$c/seed-$(basename "$f")"
        fi
      done ;;
    sab|pof)
      for f in "$root"/tests/data/model/*."$t"; do [ -f "$f" ] && cp "$f" "$c/seed-$(basename "$f")"; done
      true ;;
    import)
      # Files of assimp's own tool from the smaller real models, behind the byte that chooses
      # the reader: 0 PLY, 1 STL, 2 binary glTF (and the options, left at their defaults here).
      local fmt sel ext tmp="$work/files/seed.tmp"
      for f in "$shared"/models/cube.obj "$shared"/models/cornell_box.obj "$shared"/models/suzanne.obj; do
        [ -f "$f" ] || continue
        for fmt in ply plyb stl stlb glb2; do
          case "$fmt" in ply|plyb) sel='\x00'; ext=ply ;; stl|stlb) sel='\x01'; ext=stl ;; glb2) sel='\x02'; ext=glb ;; esac
          env -u LD_PRELOAD assimp export "$f" "$tmp.$ext" "-f$fmt" >/dev/null 2>&1 || continue
          { printf "$sel"; cat "$tmp.$ext"; } > "$c/seed-$(basename "$f" .obj)-$fmt"
          rm -f "$tmp.$ext"
        done
      done
      true ;;
  esac
}

for t in "${targets[@]}"; do
  extra=()
  maxlen=4096
  case "$t" in
    obj) src=fuzzObj.cpp ;; sab) src=fuzzSab.cpp ;; pof) src=fuzzPof.cpp ;;
    import)
      src=fuzzImport.cpp
      if ! command -v assimp >/dev/null || [ ! -e /usr/include/assimp/Importer.hpp ]; then
        echo "== fuzz import skipped: no assimp"
        continue
      fi
      o="$work/obj/kavloImport.o"
      if stale "$o" "$root/import/kavloImport.cpp" "${headers[@]}"; then
        "$cxx" "${common[@]}" -fsanitize=fuzzer-no-link -c "$root/import/kavloImport.cpp" -o "$o"
      fi
      extra=("$o" -lassimp)
      export LSAN_OPTIONS="suppressions=$root/fuzz/assimp.supp:print_suppressions=0"
      # Binary glTF and PLY seeds of the smaller models run to some tens of kilobytes.
      maxlen=65536 ;;
    *) echo "unknown target $t"; exit 2 ;;
  esac
  bin="$work/fuzz-$t"
  if stale "$bin" "$root/fuzz/$src" "${objects[@]}" "${extra[@]:0:1}" "${headers[@]}"; then
    "$cxx" "${common[@]}" -fsanitize=fuzzer "${objects[@]}" "${extra[@]}" "$root/fuzz/$src" -lGL -o "$bin"
  fi
  seed "$t"
  echo "== fuzz $t for ${seconds}s"
  # shellcheck disable=SC2086
  if ! TMPDIR="$work/files" "$bin" -max_total_time="$seconds" -close_fd_mask=3 -max_len="$maxlen" -timeout=10 \
      -rss_limit_mb=4096 -print_final_stats=1 ${KAVLO_FUZZ_ARGS:-} "$work/corpus-$t" > "$work/log-$t" 2>&1; then
    tail -n 40 "$work/log-$t"
    echo "fuzz $t failed"
    exit 1
  fi
  grep -E '^#[0-9]+.*(DONE|cov:)' "$work/log-$t" | tail -n 1
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$work/log-$t" || true
  grep -E '^Done [0-9]+ runs' "$work/log-$t" | tail -n 1 || true
done

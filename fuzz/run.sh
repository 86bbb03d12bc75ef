#!/usr/bin/env bash
# Builds the model-file fuzz targets with clang's libFuzzer (AddressSanitizer and UBSan on) and
# runs each for a bounded time from a corpus seeded with the real models and the fixtures.
#   bash fuzz/run.sh <work dir> <seconds per target> [target...]
# Targets: obj sab pof. The corpus of each target stays in <work dir>/corpus-<target>, its
# output in <work dir>/log-<target>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:?work dir}"
seconds="${2:-5}"
shift 2 || true
targets=("${@:-obj sab pof}")
[ "$#" -eq 0 ] && targets=(obj sab pof)
mkdir -p "$work"
cxx="${KAVLO_FUZZ_CXX:-clang++-14}"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -ffp-contract=off -I"$root/include" -I"$root/util" -I"$root/fuzz")
sources=("$root"/util/kavloModel.cpp "$root"/util/kavloModelFmtObj.cpp "$root"/util/kavloModelFmtSab.cpp
         "$root"/util/kavloModelFmtPof.cpp "$root"/util/kavloPortable.cpp)
shared="${KAVLO_SHARED:-$root/../shared}"

seed() {
  local t="$1" c="$work/corpus-$t"
  mkdir -p "$c"
  case "$t" in
    obj)
      for f in "$shared"/models/*.obj "$root"/tests/data/model/*.obj; do
        [ -f "$f" ] || continue
        local mtl="${f%.obj}.mtl"
        if [ -f "$mtl" ]; then
          { sed 's/^mtllib .*/mtllib m.mtl/' "$f"; printf '\n%%%%MTL\n'; cat "$mtl"; } > "$c/seed-$(basename "$f")"
        else
          cp "$f" "$c/seed-$(basename "$f")"
        fi
      done ;;
    sab|pof)
      for f in "$root"/tests/data/model/*."$t"; do [ -f "$f" ] && cp "$f" "$c/"; done
      true ;;
  esac
}

for t in "${targets[@]}"; do
  case "$t" in obj) src=fuzzObj.cpp ;; sab) src=fuzzSab.cpp ;; pof) src=fuzzPof.cpp ;; *) echo "unknown target $t"; exit 2 ;; esac
  bin="$work/fuzz-$t"
  newest=$(ls -t "${sources[@]}" "$root"/util/*.h "$root"/include/glm.h "$root/fuzz/$src" "$root/fuzz/fuzzCommon.h" "$bin" 2>/dev/null | head -1 || true)
  if [ ! -x "$bin" ] || [ "$newest" != "$bin" ]; then
    "$cxx" "${flags[@]}" "${sources[@]}" "$root/fuzz/$src" -lGL -o "$bin"
  fi
  seed "$t"
  echo "== fuzz $t for ${seconds}s"
  # KAVLO_FUZZ_ARGS may add options, -runs=N for one.
  if ! TMPDIR="$work" "$bin" -max_total_time="$seconds" -close_fd_mask=3 -max_len=4096 -timeout=10 \
      ${KAVLO_FUZZ_ARGS:-} "$work/corpus-$t" > "$work/log-$t" 2>&1; then
    tail -n 40 "$work/log-$t"
    echo "fuzz $t failed"
    exit 1
  fi
  grep -E '^Done|^#[0-9]+.*DONE' "$work/log-$t" | tail -n 1
done

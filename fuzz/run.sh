#!/usr/bin/env bash
# Builds the picture readers' libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each on a copy of its seed corpus for a
# bounded time. A crash, a sanitizer report or a leak fails the script.
#   fuzz/run.sh [seconds per target, default 7]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-7}
targets=(Bmp Ico Ppm Tga Png Jpeg Gif Tiff)
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRENOVO_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" >/dev/null
# Keep going past sources that this clang cannot compile: the readers need only
# some of the units, and the link below says so if one of those is missing.
cmake --build "$build" --target graphics -- -k 0 >"$build/libraries.log" 2>&1 ||
    echo "(some library sources did not compile with clang; see $build/libraries.log)"
rm -f "$build/libfuzzdeps.a"
find "$build/platform" "$build/base" "$build/evaluator" "$build/graphics" -name '*.o' -print0 |
    xargs -0 ar rcs "$build/libfuzzdeps.a"
libs=("$build/libfuzzdeps.a")
read -r -a system <<<"$(pkg-config --libs libpng libjpeg libtiff-4 zlib icu-uc icu-i18n cairo fontconfig \
    freetype2 libcurl sdl2 x11 xrandr gl glu) -lgif -lfltk_gl -lfltk -lalglib -lpthread"
mkdir -p "$build/fuzz"
for t in "${targets[@]}"; do
    clang++ -std=c++20 -g -O1 $sanitize -fsanitize=fuzzer -I"$root" "$root/fuzz/Fuzz$t.cpp" \
        "${libs[@]}" "${system[@]}" -o "$build/fuzz/Fuzz$t"
done

# New inputs go to a working corpus; the committed seeds stay as they are.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    seeds="$root/fuzz/corpus/${t,,}"
    work="$root/fuzz/corpus-run/${t,,}"
    mkdir -p "$work"
    echo "== Fuzz$t for $seconds s"
    if ! (cd "$build/fuzz" && "./Fuzz$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$seeds" 2>"$build/fuzz/Fuzz$t.log"); then
        echo "Fuzz$t failed; see $build/fuzz/Fuzz$t.log" >&2
        tail -n 40 "$build/fuzz/Fuzz$t.log" >&2
        status=1
    else
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/fuzz/Fuzz$t.log" | tr '\n' ' '
        echo
    fi
done
exit $status

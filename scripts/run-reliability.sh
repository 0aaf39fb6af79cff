#!/usr/bin/env bash
# The reliability checks that need builds of their own (scripts/run-tests.sh runs this after
# the plain suite, which already holds the allocation test and the soak):
#   1. the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (g++;
#      float-to-int overflow and float division by zero included) and run, the soak cut to
#      ONDREL_SANITIZER_SOAK_SECONDS (default 5) of audio per case;
#   2. the thread tests built with ThreadSanitizer and run;
#   3. the interface fuzzer (clang-16, libFuzzer) built and run for ONDREL_FUZZ_SECONDS
#      (default 300) from the corpus of the last long campaign (fuzz/campaign) and the seeds
#      (fuzz/corpus), inputs weighed by their execution time (the long stretches would
#      otherwise take most of the run); new inputs go to build-fuzz/corpus;
#   4. the fuzzer over ondrel-render's option parser, run for ONDREL_RENDER_FUZZ_SECONDS
#      (default 30) from fuzz/render-options-corpus into build-fuzz/render-options-corpus;
#   5. the LV2 plugin's fuzzer built in the same folder and run for ONDREL_FUZZ_LV2_SECONDS
#      (default 180) from fuzz/corpus-lv2; new inputs go to build-fuzz/corpus-lv2.
# Each step prints its time. A finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh reliability
jobs=$(nproc 2>/dev/null || echo 2)
step_start=0
step() {
  [ "$step_start" -ne 0 ] && echo "== took $(($(date +%s) - step_start)) s"
  step_start=$(date +%s)
  [ $# -gt 0 ] && echo "== $*"
  return 0
}

step "AddressSanitizer + UndefinedBehaviorSanitizer: build"
# Test programs that replace malloc themselves to count allocations (the allocation test,
# the LV2 plugin's tests) cannot run on the sanitizer's allocator: the allocation test leaves
# itself out of sanitizer builds, and hiding pkg-config hides lilv, which the LV2 tests need
# (-U drops a lilv result cached by an earlier configuration of the folder).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_WARNINGS_AS_ERRORS=ON \
  -DONDREL_BUILD_BENCHMARKS=OFF -DONDREL_SANITIZE=address,undefined,float-cast-overflow,float-divide-by-zero \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -U'ONDREL_LILV*' >/dev/null
cmake --build build-asan -j"$jobs"
step "AddressSanitizer + UndefinedBehaviorSanitizer: the test suite"
# One test asks for an impossibly large block on purpose: it must get null, not an abort.
ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ONDREL_SOAK_SECONDS=${ONDREL_SANITIZER_SOAK_SECONDS:-5} \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

step "ThreadSanitizer: build and run the thread tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_WARNINGS_AS_ERRORS=ON \
  -DONDREL_BUILD_TOOLS=OFF -DONDREL_BUILD_BENCHMARKS=OFF -DONDREL_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target ondrel-thread-tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/reliability/ondrel-thread-tests

step "libFuzzer over the interface: build"
CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_WARNINGS_AS_ERRORS=ON \
  -DONDREL_BUILD_TESTS=OFF -DONDREL_BUILD_TOOLS=OFF -DONDREL_BUILD_BENCHMARKS=OFF -DONDREL_BUILD_FUZZER=ON \
  -DONDREL_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
cmake --build build-fuzz -j"$jobs" --target ondrel-fuzz-interface ondrel-fuzz-render-options
seconds=${ONDREL_FUZZ_SECONDS:-300}
step "libFuzzer over the interface: ${seconds} s"
mkdir -p build-fuzz/corpus build-fuzz/artifacts
log=build-fuzz/fuzz.log
status=0
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer \
  build-fuzz/fuzz/ondrel-fuzz-interface -max_total_time="$seconds" -seed=1 -timeout=30 -rss_limit_mb=4096 \
  -print_final_stats=1 -entropic_scale_per_exec_time=1 -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus \
  $(ls -d fuzz/campaign 2>/dev/null) fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" || true
if [ $status -ne 0 ]; then
  tail -n 60 "$log"
  echo "The fuzzer found a fault: the input is in build-fuzz/artifacts/ (replay it with"
  echo "ONDREL_FUZZ_TRACE=1 build-fuzz/fuzz/ondrel-fuzz-interface <input>)."
  exit $status
fi
seconds=${ONDREL_RENDER_FUZZ_SECONDS:-30}
step "libFuzzer over ondrel-render's options: ${seconds} s"
mkdir -p build-fuzz/render-options-corpus
log=build-fuzz/render-options.log
status=0
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer \
  build-fuzz/fuzz/ondrel-fuzz-render-options -max_total_time="$seconds" -seed=1 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -dict=fuzz/render-options.dict -artifact_prefix=build-fuzz/artifacts/ \
  build-fuzz/render-options-corpus fuzz/render-options-corpus >"$log" 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" || true
if [ $status -ne 0 ]; then
  tail -n 40 "$log"
  echo "The option fuzzer found a fault: the command line (arguments separated by zero bytes) is in"
  echo "build-fuzz/artifacts/; replay it with build-fuzz/fuzz/ondrel-fuzz-render-options <input>."
  exit $status
fi
step "libFuzzer over the LV2 plugin: build"
# In the interface fuzzer's folder and configuration (above): the plugin's and the host
# library's sources are compiled into the fuzzer, which needs only the LV2 SDK's headers.
cmake --build build-fuzz -j"$jobs" --target ondrel-fuzz-lv2
lv2_seconds=${ONDREL_FUZZ_LV2_SECONDS:-180}
step "libFuzzer over the LV2 plugin: ${lv2_seconds} s"
mkdir -p build-fuzz/corpus-lv2 build-fuzz/artifacts-lv2
lv2_log=build-fuzz/fuzz-lv2.log
status=0
# The fuzzer keeps plugin instances between inputs, which libFuzzer's leak check after each
# input would take for leaks (re-running the input and scanning the heap each time): leaks
# are checked once, at exit, where the kept instances are cleaned up.
ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer \
  build-fuzz/fuzz/ondrel-fuzz-lv2 -max_total_time="$lv2_seconds" -seed=1 -timeout=30 -rss_limit_mb=4096 \
  -detect_leaks=0 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts-lv2/ \
  build-fuzz/corpus-lv2 fuzz/corpus-lv2 >"$lv2_log" 2>&1 || status=$?
grep -E '^(Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$lv2_log" || true
if [ $status -ne 0 ]; then
  tail -n 60 "$lv2_log"
  echo "The LV2 fuzzer found a fault: the input is in build-fuzz/artifacts-lv2/ (replay it with"
  echo "ONDREL_FUZZ_TRACE=1 build-fuzz/fuzz/ondrel-fuzz-lv2 <input>)."
  exit $status
fi
step
echo "Reliability checks passed."

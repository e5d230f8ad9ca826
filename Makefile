# The two set-up commands: `make run` and `make test`. Everything else is CMake.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps build clean format fuzz test-sanitize test-asan test-tsan fuzz-smoke windows \
	test-windows

# Starts the window; arguments after ARGS= go to the program (the first names a preset file).
run: build
	$(BUILD_DIR)/bin/vududoro $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

deps:
	@tools/setup-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Checked builds, each in a build directory of its own, all with clang:
#   build-asan  every test and the fuzz targets with AddressSanitizer, UndefinedBehaviorSanitizer
#               (float-cast-overflow included) and LeakSanitizer;
#   build-tsan  the tests of the relay server, the serial line and the scheduler with
#               ThreadSanitizer.
# Suppressions (tools/sanitizers/) are only for faults inside Qt and system libraries.
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= -1
SMOKE_SECONDS ?= 20
TSAN_TESTS ?= tst_relayserver tst_serialport tst_scheduler
# -O1 and line tables only: what the reports need, at a fraction of the compile time.
CLANG_CONFIG = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -gline-tables-only' \
	$(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
SAN := $(CURDIR)/tools/sanitizers
SPACE := $(subst ,, )
export ASAN_OPTIONS ?= halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1:suppressions=$(SAN)/ubsan.supp
export LSAN_OPTIONS ?= suppressions=$(SAN)/lsan.supp:print_suppressions=0
export TSAN_OPTIONS ?= halt_on_error=1:second_deadlock_stack=1:suppressions=$(SAN)/tsan.supp

$(ASAN_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_DIR) $(CLANG_CONFIG) -DVUDUDORO_FUZZ=ON \
		-DVUDUDORO_SANITIZE=address,undefined,float-cast-overflow

$(TSAN_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TSAN_DIR) $(CLANG_CONFIG) -DVUDUDORO_SANITIZE=thread

# Every fuzz target for FUZZ_SECONDS, one after the other; stops at the first finding and
# prints the reproducer's path. `make fuzz FUZZ_SECONDS=600 FUZZ_RUNS=10000000` is the long run
# (each target for ten minutes or ten million executions, whichever comes first).
fuzz: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j $(JOBS) --target fuzzers
	FUZZ_RUNS=$(FUZZ_RUNS) tools/sanitizers/run-fuzzers.sh $(ASAN_DIR) $(FUZZ_SECONDS)

# The package checks (label package) belong to the normal build, which builds every program.
# The whole test suite under ASan/UBSan/LSan, the threaded units under TSan, and every fuzz
# target for SMOKE_SECONDS after replaying its seeds.
test-sanitize: test-asan test-tsan fuzz-smoke

test-asan: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j $(JOBS) --target all_tests
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -LE package

test-tsan: deps $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS) -R '/($(subst $(SPACE),|,$(strip $(TSAN_TESTS))))$$'

fuzz-smoke: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j $(JOBS) --target fuzzers
	tools/sanitizers/run-fuzzers.sh $(ASAN_DIR) $(SMOKE_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR)

# The Debian packages $(BUILD_DIR)/matrixctl_<version>_<arch>.deb and
# $(BUILD_DIR)/vududoro_<version>_<arch>.deb (install with apt install ./...): installs only the
# packaging tools (tools/deps/package.txt) and builds only what the packages ship (the CMake
# target shipped), none of the tests. The package checks run with make test, which builds all.
.PHONY: package deps-package
package: deps-package
	@test -f $(BUILD_DIR)/CMakeCache.txt || \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS) --target shipped
	cd $(BUILD_DIR) && cpack

deps-package:
	@tools/setup-deps.sh --package

# Windows (cross-built with MinGW-w64, tested under Wine): build-win/VuduDoro-<version>-win64.zip
# and build-win/VuduDoro-<version>-setup.exe. Qt for Windows comes from VUDUDORO_QT_MINGW (a
# prefix) or VUDUDORO_QT_MINGW_ARCHIVE (a .tar.xz of one); without either it is built from
# Debian's sources first (tools/windows/build.sh says more).
windows:
	tools/windows/build.sh

# The test executables that need nothing Linux-only, run by ctest under Wine, and the end-to-end
# checks of the Windows programs (registry, COM port, relay server, window).
test-windows:
	tools/windows/test.sh

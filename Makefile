# The two set-up commands: `make run` and `make test`. Everything else is CMake.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps build clean format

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

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)

# The Debian package: $(BUILD_DIR)/vududoro_<version>-1_<arch>.deb (install with apt install ./...).
.PHONY: package
package: build
	cd $(BUILD_DIR) && cpack

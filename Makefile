# The two commands of the README. Both do the whole set-up first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test bench clean

all: build

setup:
	bash scripts/setup

build: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/quillark

# Tests without a display run first; those labelled x11 run in one Xvfb session.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -LE x11
	cd $(BUILD_DIR) && ../scripts/with-x11 ctest --output-on-failure -L x11 --no-tests=ignore

bench: build
	@for b in $(BUILD_DIR)/bench/*/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)

# The front door. CMake does the work; see CMakePresets.json.

JOBS ?= $(shell nproc)

.PHONY: build run test setup configure format clean

build: configure
	cmake --build --preset release -j $(JOBS)

run: setup
	$(MAKE) configure
	cmake --build --preset release -j $(JOBS) --target orvale
	build/release/bin/orvale $(if $(FILE),"$(FILE)")

test: setup
	$(MAKE) build
	ctest --preset release -j $(JOBS)

setup:
	@scripts/setup

configure:
	cmake --preset release

format:
	scripts/format

clean:
	rm -rf build

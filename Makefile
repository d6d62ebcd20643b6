# The front door. CMake does the work; see CMakePresets.json.

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SEED ?= 1
STEPS ?= 20000

.PHONY: build run test bench digests fuzz walk setup configure format tidy clean

build: configure
	cmake --build --preset release -j $(JOBS)

run: setup
	$(MAKE) configure
	cmake --build --preset release -j $(JOBS) --target orvale
	build/release/bin/orvale $(if $(FILE),"$(FILE)")

test: setup
	$(MAKE) build
	ctest --preset release -j $(JOBS)

# The table of docs/performance.md, from a made-up picture or from PICTURE=photo.png MARKS=trimap.png.
bench: configure
	cmake --build --preset release -j $(JOBS) --target speed_bench canvas_bench stroke_bench save_bench project_bench open_bench colour_map_bench window_bench close_bench session_bench
	@build/release/bin/speed_bench $(if $(PICTURE),"$(PICTURE)" "$(MARKS)")
	@build/release/bin/canvas_bench --row $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/stroke_bench --row $(if $(PICTURE),"$(PICTURE)" "$(MARKS)")
	@build/release/bin/save_bench $(if $(PICTURE),"$(PICTURE)" "$(MARKS)")
	@build/release/bin/project_bench --row --open $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/project_bench --deep --save-memory $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/project_bench --patches --save-memory $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/open_bench --row $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/open_bench --row --download-memory $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/colour_map_bench --row $(if $(PICTURE),"$(PICTURE)")
	@build/release/bin/window_bench
	@build/release/bin/close_bench
	@build/release/bin/session_bench --row $(if $(PICTURE),"$(PICTURE)")

# Digests of the engine's results for each NAME.png and NAME.trimap.png in the folder PHOTOS, to compare
# before and after a change. Fails unless one thread and eight agree.
digests: configure
	cmake --build --preset release -j $(JOBS) --target engine_digest
	@build/release/bin/engine_digest $(if $(PHOTOS),"$(PHOTOS)")

# Runs every fuzzer, or those in FUZZERS, for FUZZ_SECONDS each. See fuzz/README.md.
fuzz:
	@scripts/setup clang libclang-rt-14-dev
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS) $(FUZZERS)

# A long random walk through the window, under the sanitizers. Its moves go to build/asan/walk.log.
# ONLY=3,17,40-52 makes only those of its steps, to find the few that a failure needs.
walk: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS) --target app_window_tests
	ORVALE_WALK_SEED=$(SEED) ORVALE_WALK_STEPS=$(STEPS) ORVALE_WALK_ONLY=$(ONLY) UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/leaks.supp:print_suppressions=0 \
	build/asan/bin/app_window_tests --gtest_filter='RandomWalk.*' > build/asan/walk.log 2>&1; \
	status=$$?; tail -n 60 build/asan/walk.log; exit $$status

setup:
	@scripts/setup

configure:
	cmake --preset release

format:
	scripts/format

tidy:
	@scripts/setup clang clang-tidy
	cmake --preset tidy
	run-clang-tidy -quiet -p build/tidy -j $(JOBS) '^$(CURDIR)/(app|engine)/'

clean:
	rm -rf build

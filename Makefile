# The two commands of the README: `make demo` and `make test` (style check,
# sanitizer build and every test, then a short run of each fuzz target);
# `make tsan` runs the tests that start threads under ThreadSanitizer.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/sanitize
TSAN_DIR := build/tsan
# The tests whose code runs on several threads.
THREAD_TESTS := WorkerPool|UsableCores|SourceBlocks|PopSubLib|ImputeProgress|PopSim.LibrariesBuilt

.PHONY: demo test tsan release clean

release:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DTOLVANE_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

demo: release
	cd examples && ../$(RELEASE_DIR)/tolvane demo.ctr -o
	@echo
	@echo "Results are in examples/demo_output/ (report.txt and the result files)."

test:
	tests/style/check.sh
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) tests/fuzz/run_fuzz.sh

tsan:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) \
	  -R '$(THREAD_TESTS)'

clean:
	rm -rf build

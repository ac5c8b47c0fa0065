# The two commands of the README: `make sample` and `make test`.
# Both install what this machine lacks first (Debian packages, as root).

PACKAGES := cmake ninja-build g++ libgtest-dev libbenchmark-dev tmux clang-16 libclang-rt-16-dev
SAMPLE_DIR ?= /tmp/telvorin-sample
TELVORIN := $(CURDIR)/build/default/telvorin

.PHONY: deps build sample test

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

# The sample store is packed from the national text by the program's own
# update (an empty block file first, so that the update has a store to replace).
sample: build
	rm -rf $(SAMPLE_DIR) && mkdir -p $(SAMPLE_DIR)
	cp store/sample/national.sjis.txt $(SAMPLE_DIR)/TELVORIN.TXT
	: > $(SAMPLE_DIR)/TELVORIN.DAT
	cd $(SAMPLE_DIR) && $(TELVORIN) update < /dev/null
	cd $(SAMPLE_DIR) && $(TELVORIN)

# The unit tests plain and under AddressSanitizer + UBSan, then every fuzz
# target (clang, libFuzzer) for a few seconds on its seed corpus.
test: build
	ctest --preset default
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	ctest --preset fuzz
	@cat build/fuzz/fuzz-work/*/summary.txt

# The two commands of the README, `make sample` and `make test`, and
# `make package`. Each first checks for the Debian packages it needs: as root
# it installs those missing; as any other user it names them and stops.

SAMPLE_PACKAGES := cmake ninja-build g++
# CPack finds the libraries the program needs with dpkg-shlibdeps, and the
# programs among the files with file(1).
PACKAGE_PACKAGES := $(SAMPLE_PACKAGES) dpkg-dev file
TEST_PACKAGES := $(PACKAGE_PACKAGES) libgtest-dev libbenchmark-dev tmux clang-16 \
                 libclang-rt-16-dev clang-format lintian unzip
# Warnings fail the build where CI runs it.
WERROR := $(if $(CI),ON,OFF)
# The sample's directory: SAMPLE_DIR, which must not exist yet, or else a
# new one under $TMPDIR.
SAMPLE_DIR ?=
SAMPLE_BIN := $(CURDIR)/build/sample
SAMPLE_TELVORIN := $(SAMPLE_BIN)/telvorin

.PHONY: sample-deps package-deps test-deps build format-check sample test package

# Usage: $(call require,PACKAGES)
define require
@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" -ne 0 ]; then \
    echo "missing Debian packages:" $$missing; \
    echo "install them as root (sudo apt-get install" $$missing"), then run make again"; \
    exit 1; \
  fi; \
  echo "installing:" $$missing; \
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
fi
endef

sample-deps:
	$(call require,$(SAMPLE_PACKAGES))

package-deps:
	$(call require,$(PACKAGE_PACKAGES))

test-deps:
	$(call require,$(TEST_PACKAGES))

build: test-deps
	cmake --preset default -DTELVORIN_WERROR=$(WERROR) >/dev/null
	cmake --build --preset default
	@ln -sfn build/default/compile_commands.json compile_commands.json

# The tree's one style: every C++ file as clang-format leaves it.
format-check: test-deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Only the program, in a build of its own: no test is built. The sample store
# is packed from the national text by the program's own update (an empty
# block file first, so that the update has a store to replace), in a
# directory made for it: a sample made before, and what the user did there,
# is never removed or replaced.
sample: sample-deps
	cmake --preset sample >/dev/null
	cmake --build --preset sample --target telvorin
	@set -e; \
	if [ -n "$(SAMPLE_DIR)" ]; then \
	  dir="$(SAMPLE_DIR)"; \
	  if [ -e "$$dir" ]; then \
	    echo "$$dir exists already: name a new directory (make sample SAMPLE_DIR=...)"; \
	    exit 1; \
	  fi; \
	  mkdir -p "$$dir"; \
	else \
	  dir=$$(mktemp -d "$${TMPDIR:-/tmp}/telvorin-sample-XXXXXX"); \
	fi; \
	echo "The sample store goes into the new directory $$dir."; \
	cp data/national.sjis.txt "$$dir/TELVORIN.TXT"; \
	: > "$$dir/TELVORIN.DAT"; \
	cd "$$dir"; \
	$(SAMPLE_TELVORIN) update < /dev/null; \
	set +e; \
	$(SAMPLE_TELVORIN); status=$$?; \
	echo; \
	echo "The sample store is in $$dir. To run telvorin there again:"; \
	echo "    cd $$dir && $(SAMPLE_TELVORIN)"; \
	if [ "$$(command -v telvorin)" != "$(SAMPLE_TELVORIN)" ]; then \
	  echo "This build is not on PATH, so the name telvorin alone does not run it. To run"; \
	  echo "it by name (telvorin --find 565-0871), put its directory first on PATH, in this"; \
	  echo "shell or in your ~/.profile:"; \
	  echo "    export PATH=\"$(SAMPLE_BIN):\$$PATH\""; \
	fi; \
	exit $$status

# The unit tests plain and under AddressSanitizer + UBSan, then every fuzz
# target (clang, libFuzzer) for a few seconds on its seed corpus.
test: format-check build
	ctest --preset default
	cmake --preset sanitize -DTELVORIN_WERROR=$(WERROR) >/dev/null
	cmake --build --preset sanitize
	ctest --preset sanitize
	cmake --preset fuzz -DTELVORIN_WERROR=$(WERROR) >/dev/null
	cmake --build --preset fuzz
	ctest --preset fuzz
	@cat build/fuzz/fuzz-work/*/summary.txt

# The Debian package (program and manual page) in build/package: a build of
# its own without the tests, which needs none of the test packages.
package: package-deps
	cmake --preset package -DTELVORIN_WERROR=$(WERROR) >/dev/null
	cmake --build --preset package
	cd build/package && cpack

# Tabvue: `make demo` converts a real Calc range; `make test` installs
# what is missing, builds everything and runs every test.
BUILD := build
ASAN  := build-asan
FUZZ  := build-fuzz
JOBS  := $(shell nproc)
# make install: prefix (or PREFIX) and DESTDIR as usual.
PREFIX ?= /usr/local
prefix ?= $(PREFIX)
export prefix

.PHONY: all deps build asan fuzz-build test unit demo fuzz bench install deb clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN) -DTV_PROGRAMS=OFF -DTV_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j$(JOBS)

# libFuzzer targets, built with clang.
fuzz-build: deps
	CXX=clang++ cmake -S . -B $(FUZZ) -DTV_FUZZ=ON -DTV_PROGRAMS=OFF >/dev/null
	cmake --build $(FUZZ) --target fuzz-targets -j$(JOBS)

fuzz: fuzz-build
	tests/fuzz/run $(FUZZ) 600

unit: build
	cd $(BUILD) && ctest -L unit --output-on-failure

test: build asan fuzz-build
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure
	tests/fuzz/run $(FUZZ) 20
	cd $(BUILD) && ctest --output-on-failure

# Speed and memory: the plain-text pipeline, the Office capture and the
# time to markup, into docs/performance.md with their plots.
bench: build
	scripts/bench-office $(BUILD)
	scripts/bench-markup $(BUILD)
	scripts/bench-soak $(BUILD)
	scripts/bench $(BUILD)

demo: build
	scripts/demo

# The programs, settings, commands, menu entries and manual pages under
# $(prefix) (the settings in /etc/tabvue for the prefix /usr), below
# $(DESTDIR) when it is given.  The prefix goes through the environment,
# so a folder name with spaces or quotes stays whole.
install: build
	cmake --install $(BUILD) --prefix "$$prefix"

# The Debian package $(BUILD)/tabvue_<version>_amd64.deb, then lintian
# (no errors allowed) and desktop-file-validate on it.
deb: build
	packaging/build-deb $(BUILD)
	packaging/check-deb $(BUILD)/tabvue_$$(cat $(BUILD)/packaging/version)_$$(dpkg --print-architecture).deb

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)

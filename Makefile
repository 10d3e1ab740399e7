# Thin wrapper around CMake.
BUILD     ?= build
SANBUILD  ?= build-san
TSANBUILD ?= build-tsan
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX    ?= /usr/local
DESTDIR   ?=

.PHONY: all exe release run test sanitize tsan fuzz-build fuzz bench bench-book bench-polyglot speed install clean

# "make EXE=PATH" (as testing frameworks build engines): the program alone,
# copied to PATH; the network is built into it.
ifneq ($(EXE),)
all: exe
else
all: release
endif

exe:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target brimvaldine
	cp $(BUILD)/brimvaldine "$(EXE)"

release:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# In the build directory, where the default book is.
run: release
	cd $(BUILD) && ./brimvaldine

test: release
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DBRIM_SANITIZE=ON
	cmake --build $(SANBUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANBUILD) --output-on-failure -j $(JOBS)

# ThreadSanitizer: the search tests and the protocol stress tests, in
# $(TSANBUILD). A report fails the test that caused it.
tsan:
	cmake -S . -B $(TSANBUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIM_TSAN=ON
	cmake --build $(TSANBUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:exitcode=66 \
	  ctest --test-dir $(TSANBUILD) --output-on-failure -j $(JOBS) -R 'Search|Strong|Ponder|Golden|Table|Threads|stress|search|threads|Trainer|trainer'

# libFuzzer targets (clang 14): built in $(FUZZBUILD), each run for
# FUZZ_SECONDS on its seed corpus, FUZZ_JOBS at a time.
fuzz-build:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZBUILD) -DCMAKE_BUILD_TYPE=Release -DBRIM_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	tools/fuzz.sh $(FUZZBUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: release
	python3 tools/bench.py --binary $(BUILD)/brimvaldine --shared ../shared/data

# Building a book from masters-11k.pgn: time, memory, moves parsed per second.
bench-book: release
	python3 tools/book_bench.py --binary $(BUILD)/brimvaldine --shared ../shared/data

# Lookups in a Polyglot book of 100 MB (a real book from masters-11k.pgn
# merged with random entries, written to /tmp and deleted): reads and
# microseconds per lookup.
bench-polyglot: release
	$(BUILD)/bench/polyglot_bench ../shared/data/pgn/masters-11k.pgn /tmp

# Speed beside Stockfish and HoiChess, every ratio printed (about six minutes;
# installs the two peers when run as root and they are missing).
speed: release
	python3 tools/speed_compare.py --build $(BUILD) --install

# Program into $(PREFIX)/games, manual into $(PREFIX)/share/man/man6, xboard
# plugin into $(PREFIX)/share/games/plugins/xboard; all under $(DESTDIR) when set.
install: release
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(SANBUILD) $(TSANBUILD) $(FUZZBUILD)

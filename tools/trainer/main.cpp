// brim_train: trains the evaluation network on self-play positions.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "trainer.h"

namespace {

void usage() {
  std::cerr << "usage: brim_train --out FILE [--hidden H] [--epochs N] [--final-epochs N]\n"
               "                  [--final-first-grid 0|1] [--batch B] [--lr X] [--lambda L]\n"
               "                  [--val-fraction F] [--seed S] [--threads T] [--max-positions N]\n"
               "                  [--max-score CP] DATA...\n";
}

}  // namespace

// Each option takes exactly one value, and options and data files may be mixed in any order. The
// exit code is 2 for a bad command line, 1 for a data file that fails to load and 0 once train()
// has returned.
int main(int argc, char** argv) {
  brim_train::options opt;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      files.push_back(a);
      continue;
    }
    // The next argument is taken as the value whatever it looks like, so "--out --seed" names an
    // output file "--seed".
    if (i + 1 >= argc) {
      std::cerr << "brim_train: " << a << " needs a value\n";
      usage();
      return 2;
    }
    const char* val = argv[++i];
    char* end = nullptr;
    // Stays true for --out, whose text is not parsed.
    bool ok = true;
    // An empty value needs its own test, because strtoull returns 0 for it with end at the
    // terminator. The test of *end turns away "12x". An accepted value is within lo and hi, so the
    // casts below lose nothing.
    const auto whole = [&](unsigned long long lo, unsigned long long hi) {
      const unsigned long long x = std::strtoull(val, &end, 10);
      ok = *val != '\0' && *end == '\0' && x >= lo && x <= hi;
      return x;
    };
    // A NaN fails both comparisons, so "nan" is refused without a test of its own.
    const auto real = [&](double lo, double hi) {
      const double x = std::strtod(val, &end);
      ok = *val != '\0' && *end == '\0' && x >= lo && x <= hi;
      return x;
    };
    if (a == "--out") {
      opt.out = val;
    } else if (a == "--hidden") {
      opt.hidden = static_cast<unsigned>(whole(16, 1024));
      // forward_flat() walks the units in eights, so the width has to divide evenly; a multiple of
      // 16 does. 48 passes, 40 is refused.
      ok = ok && opt.hidden % 16 == 0;
    } else if (a == "--epochs") {
      opt.epochs = static_cast<unsigned>(whole(1, 100000));
    } else if (a == "--final-epochs") {
      opt.final_epochs = static_cast<unsigned>(whole(0, 100000));
    } else if (a == "--final-first-grid") {
      opt.final_first_grid = whole(0, 1) != 0;
    } else if (a == "--batch") {
      opt.batch = static_cast<unsigned>(whole(1, 1U << 24));
    } else if (a == "--lr") {
      opt.lr = real(0, 10);
    } else if (a == "--lambda") {
      opt.lambda = real(0, 1);
    } else if (a == "--val-fraction") {
      opt.val_fraction = real(0, 0.5);
    } else if (a == "--seed") {
      opt.seed = whole(0, ~0ULL);
    } else if (a == "--threads") {
      opt.threads = static_cast<unsigned>(whole(1, 256));
    } else if (a == "--max-positions") {
      opt.max_positions = whole(0, ~0ULL);
    } else if (a == "--max-score") {
      // A record stores its score in 16 signed bits, so 32767 is the largest bound that can
      // matter.
      opt.max_score = static_cast<int>(whole(1, 32767));
    } else {
      std::cerr << "brim_train: unknown option " << a << "\n";
      usage();
      return 2;
    }
    if (!ok) {
      std::cerr << "brim_train: bad value for " << a << ": " << val << "\n";
      return 2;
    }
  }
  if (opt.out.empty() || files.empty()) {
    usage();
    return 2;
  }
  std::vector<position_record> records;
  for (const std::string& f : files) {
    // The limit counts records over all files. With a limit of 1000 and 800 records from the first
    // file, the second adds at most 200, and once the limit is reached no further file is opened.
    if (opt.max_positions > 0 && records.size() >= opt.max_positions) break;
    std::string error;
    if (!brim_train::load_positions(f, records, opt.max_positions, error)) {
      std::cerr << "brim_train: " << error << "\n";
      return 1;
    }
  }
  std::cout << "read " << records.size() << " positions from " << files.size() << " files; hidden " << opt.hidden
            << ", batch " << opt.batch << ", lr " << opt.lr << ", lambda " << opt.lambda << ", seed " << opt.seed
            << ", threads " << opt.threads << "\n";
  brim_train::network net;
  brim_train::train(opt, records, std::cout, net);
  return 0;
}

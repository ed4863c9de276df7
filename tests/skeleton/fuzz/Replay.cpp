// Replays the fuzz entry on files without the fuzzer: each file whole, cut short at many
// lengths, and with bytes changed at many places. Any fault ends the run (and, under the
// sanitizers, names the fault).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

namespace {
void once(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
}  // namespace

int main(int argc, char** argv) {
  long runs = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string file = ss.str();
    once(file);
    const size_t step = file.size() / 150 + 1;
    // Truncated, as a half-written export would be.
    for (size_t n = 0; n < file.size(); n += step, ++runs) once(file.substr(0, n));
    // Changed bytes: digits, signs, quotes and brackets in the wrong places.
    const char swaps[] = {'9', '-', '"', ']', '}', '0', 'e', ','};
    uint32_t seed = 12345;
    for (int k = 0; k < 300; ++k, ++runs) {
      seed = seed * 1103515245u + 12345u;
      std::string changed = file;
      if (changed.empty()) break;
      changed[(seed >> 8) % changed.size()] = swaps[(seed >> 4) % sizeof swaps];
      once(changed);
    }
  }
  std::printf("%ld runs, no fault\n", runs);
  return 0;
}

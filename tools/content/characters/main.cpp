// gen-characters: draws every skin of the roster into the character sheets of
// the three views and writes the three skeleton files.
//
//   gen-characters <resources dir>
#include "Catalogue.h"
#include "Model.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources dir>\n", argv[0]);
    return 2;
  }
  try {
    chars::Model model = chars::buildModel();
    for (const auto& line : chars::writeCharacterSheets(model, argv[1])) std::printf("%s\n", line.c_str());
    chars::writeSkeletons(model, argv[1]);
    std::printf("%zu skins, skeletons written\n", model.skins.size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen-characters: %s\n", e.what());
    return 1;
  }
  return 0;
}

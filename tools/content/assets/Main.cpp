// gen-assets: writes the interface sheets, pictures, sounds and font of the game.
//
//   gen-assets <resources> [--preview out.png]
//
// Deterministic: the same sources always write the same files; files whose
// content is unchanged are left untouched.
#include "Audio.h"
#include "Font.h"
#include "Interface.h"
#include "Pictures.h"
#include "Preview.h"
#include "common/Sheet.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: gen-assets <resources> [--preview out.png]\n";
    return 2;
  }
  const std::string root = argv[1];
  std::string preview;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--preview" && i + 1 < argc) preview = argv[++i];
    else {
      std::cerr << "gen-assets: unknown argument " << a << "\n";
      return 2;
    }
  }
  try {
    assets::writeSheets(root);
    assets::writePictures(root);
    assets::writeSounds(root);
    content::writeFileIfChanged(root + "/fonts/ArcadeClassic.ttf", assets::buildFont("ArcadeClassic"));
    content::writeFileIfChanged(root + "/fonts/LICENSE", assets::fontLicence("ArcadeClassic"));
    if (!preview.empty()) assets::writePreview(root, preview);
  } catch (const std::exception& e) {
    std::cerr << "gen-assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

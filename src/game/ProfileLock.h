#pragma once
// One copy of the game per documents folder: a second copy on the same saved game would
// read, change and write the same files as the first and lose its updates. The first copy
// holds an advisory lock on a file of the folder for its whole life; a second is told so.
#include <string>

namespace profile {

inline constexpr const char* kLockFile = ".brawlorix.lock";

// True when this process now holds the folder (or the documents live in memory); false with
// a sentence for the player when another copy holds it.
bool lockDocuments(std::string* error);
void unlockDocuments();

}  // namespace profile

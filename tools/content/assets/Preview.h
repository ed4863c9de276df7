// The art's contact sheet (a developer's aid, not shipped with the game).
#pragma once

#include <string>

namespace assets {

/// Composes the generated pictures under `root` into one PNG at `out`.
void writePreview(const std::string& root, const std::string& out);

}  // namespace assets

#pragma once
// Files: the read-only resource directory and the per-user documents directory.
//
// Resources are addressed by relative paths ("images/buttons.png"); documents by plain file
// names ("hits.data"). A name that could leave its folder (an absolute path, a "..", or for
// documents any path separator) is refused and never resolved.
//
// Every document write is atomic: the text goes to a temporary file in the same folder,
// is flushed to the disk (fsync), and is renamed over the old file. A crash or a full disk
// therefore leaves either the old file or the new one, never an empty or half-written one;
// a failed write leaves the old file and returns false.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace eng::files {

// The folders: the app's paths (eng::paths(), from --resources and --documents), unless set
// here (tests); without either, the working directory and the per-user folder of the app
// (SDL_GetPrefPath). An empty path clears what was set here.
void setResourceDir(const std::filesystem::path& dir);
void setDocumentsDir(const std::filesystem::path& dir);
const std::filesystem::path& resourceDir();
const std::filesystem::path& documentsDir();

// A plain file name: not empty, no '/' or '\\', not "." or "..", no NUL.
bool isPlainName(std::string_view name);
// A relative path inside a folder: no absolute path, no ".." part, no empty name.
bool isSafeRelativePath(std::string_view path);

// The full path of a resource, or nothing for a refused path.
std::optional<std::filesystem::path> resourcePath(std::string_view relative);
// The whole text of a resource, or nothing when it is missing or the path is refused.
std::optional<std::string> readResource(std::string_view relative);

// The full path of a document, or nothing for a refused name.
std::optional<std::filesystem::path> documentPath(std::string_view name);
std::optional<std::string> readDocument(std::string_view name);
bool documentExists(std::string_view name);
// Atomic replace (above). False for a refused name or any failure; the old file stays.
bool writeDocument(std::string_view name, std::string_view text);
bool removeDocument(std::string_view name);

// For tests: called at each stage of a write; returning true makes that stage fail as a
// full disk or a crash would. Pass an empty function to clear it.
enum class WriteStage { Open, Write, Sync, Rename };
void setWriteFault(std::function<bool(WriteStage)> fault);

}  // namespace eng::files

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
// a failed write leaves the old file and says why. Once the rename is done the folder is
// synced too, so the new name itself survives a power cut.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A read that tells "there is no such file" apart from "the file is there but could not be
// read" (no permission, a folder in its place, an I/O error): only the first may be
// replaced with first-run content.
enum class ReadStatus { Ok, Missing, Failed };
struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::string text;       // the whole file when Ok
  std::string error;      // what went wrong when Failed ("Permission denied", ...)
  bool tooLarge = false;  // Ok, but larger than the reader's limit: the text is not read
};
ReadResult readDocumentChecked(std::string_view name, size_t maxBytes = SIZE_MAX);
// The same into `text` (emptied first, its room kept): a file read again and again (the
// profile's, at every change of scene) allocates nothing once the room is there. The result's
// own text stays empty.
ReadResult readDocumentInto(std::string_view name, std::string& text, size_t maxBytes = SIZE_MAX);

// The outcome of a write: ok, or the reason it failed ("No space left on device", ...).
struct WriteResult {
  bool ok = false;
  std::string error;
  explicit operator bool() const { return ok; }
};
// Atomic replace (above). Not ok for a refused name or any failure; the old file stays,
// except when only the final folder sync failed: the new text is then in place but may not
// survive a power cut, and the write still reports the failure.
WriteResult writeDocument(std::string_view name, std::string_view text);
bool removeDocument(std::string_view name);

// Create a folder and any missing parents; each folder made is synced into its parent so it
// survives a power cut. True when the folder exists afterwards.
bool createFolder(const std::filesystem::path& dir, std::string* error = nullptr);

// Temporaries left in the documents folder by a write that was killed before its rename
// (".NAME.XXXXXX" for each of the given names): removed, at start-up, before anything is
// read. Returns how many were removed.
int removeStaleTemporaries(const std::vector<std::string>& names);

// Documents kept in memory instead of the documents folder (a replay of a run on the
// service): reads, writes, removals and existence go to a table of this process; nothing
// touches the disk. Turning it on or off empties the table.
void keepDocumentsInMemory(bool on);
bool documentsInMemory();
// For tests: called at each stage of a write; returning true makes that stage fail as a
// full disk or a crash would. Pass an empty function to clear it.
enum class WriteStage { Open, Write, Sync, Rename, SyncFolder };
void setWriteFault(std::function<bool(WriteStage)> fault);

// For the kill test: BRAWLORIX_CRASH_AT_WRITE="N:P" in the environment kills the process
// (SIGKILL, as a crash or a flat battery would) during its N-th document write (from 1),
// at point P: 0 before the temporary is made, 1 with the text written but not synced,
// 2 synced but not renamed, 3 renamed but the folder not synced.

}  // namespace eng::files

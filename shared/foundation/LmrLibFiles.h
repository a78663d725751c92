#pragma once
// Files read and written whole, and path joining: the one place the programs do these.
#include <sys/types.h>

#include <string>

namespace lmr {

enum class TFolderSync { No, Yes };

// Writes bytes to a new temporary file with a unique name in the target's folder, with the given mode
// (whatever the umask), flushes it to disk and renames it over the target; with TFolderSync::Yes the
// folder is then flushed too (best effort), so that the rename itself survives a power cut. False with
// the reason when the target could not be replaced; the temporary file is removed then and the target
// is unchanged.
bool WriteFileWhole(const std::string& path, const std::string& bytes, mode_t mode, std::string& error,
                    TFolderSync sync = TFolderSync::No);

// The same, throwing std::runtime_error with the reason.
void WriteFileWholeOrThrow(const std::string& path, const std::string& bytes, mode_t mode,
                           TFolderSync sync = TFolderSync::No);

// The permission bits of the file at path, or fallback when there is none: a rewrite keeps what an
// administrator set.
mode_t ExistingFileMode(const std::string& path, mode_t fallback);

// True for the name of a temporary file WriteFileWhole left behind when the process died mid-write.
bool IsWholeFileTempName(const std::string& fileName);

// The whole content of a file. False with "Cannot open <path>: <reason>" or "Cannot read <path>: <reason>".
bool ReadFileWhole(const std::string& path, std::string& bytes, std::string& error);

// The same, throwing std::runtime_error with that message.
std::string ReadFileWholeOrThrow(const std::string& path);

// folder + "/" + name, without doubling a separator the folder ends with; an empty folder gives name.
// The name is always taken as relative to the folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace lmr

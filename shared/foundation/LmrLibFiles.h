#pragma once
// Files read and written whole, and path joining: the one place the programs do these.
#include <sys/types.h>

#include <cstdint>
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

// Appends bytes to the file at path, creating it with the given mode (less the umask) when it is missing.
// False with "Cannot open <path>: <reason>" or "Cannot write <path>: <reason>".
bool AppendToFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error);

// Creates the folder (not its parents) with the given mode, less the umask, when it is missing.
// False when it is missing afterwards.
bool MakeFolder(const std::string& path, mode_t mode);

// Creation and last-write times of a file, seconds and nanoseconds since the epoch. Where the file system
// keeps no creation time, the last status change stands in for it. False when the file cannot be read.
struct TFileTimes {
  int64_t CreatedSeconds = 0;
  int64_t CreatedNanoseconds = 0;
  int64_t WrittenSeconds = 0;
  int64_t WrittenNanoseconds = 0;
};
bool ReadFileTimes(const std::string& path, TFileTimes& times);

// folder + "/" + name, without doubling a separator the folder ends with; an empty folder gives name.
// The name is always taken as relative to the folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace lmr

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

// Last write time of a file as UTC epoch milliseconds; false when it does not exist.
bool GetFileLastWriteTimeUtcMs(const std::string& path, int64_t& utcMs);
bool FileExists(const std::string& path);
// What tells one state of a file from another: its identity, size and change times.
struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t WriteNs = 0, ChangeNs = 0;  // last write and last status change, epoch nanoseconds
  int64_t LastWriteUtcMs() const { return WriteNs / 1000000; }
  bool operator==(const TFileStamp&) const = default;
};
// False when the path is not a regular file.
bool GetFileStamp(const std::string& path, TFileStamp& stamp);
// Renames without replacing an existing target; false on any failure.
bool RenameFileNoReplace(const std::string& oldPath, const std::string& newPath);

// Creates (replacing) the file with the text; on failure nothing of it is left behind.
bool CreateFileWithText(const std::string& path, const std::string& text);
// Appends the text whole or not at all: a short write is cut back to the old length.
enum class TAppendOutcome { Appended, Missing, Failed };
TAppendOutcome AppendTextIfExists(const std::string& path, const std::string& text);
bool AppendTextWhole(const std::string& path, const std::string& text);

// A file kept open for appends.
struct TOpenFile {
  int Fd = -1;
  uint64_t Device = 0, Inode = 0;  // the file the descriptor is open on
  bool IsOpen() const { return Fd >= 0; }
};
// Created (replacing) with its first text; not open on failure, with nothing left behind.
TOpenFile CreateFileForAppends(const std::string& path, const std::string& text);
// Opened for appends, created with the mode (less the umask) when missing; not open on failure.
TOpenFile OpenFileForAppends(const std::string& path, mode_t mode);
// Appends whole or cuts back, to the file the path names now, as an append by path would: the
// kept descriptor while the path still names its file; a file put in its place is opened instead;
// Missing (nothing written) when the path names no file (removed or renamed from outside).
TAppendOutcome AppendToOpenFile(TOpenFile& file, const std::string& path, const std::string& text);
// Appends the bytes at the open file's end whole, or cuts a short write back; false when not whole.
bool AppendWholeToOpenFile(const TOpenFile& file, const void* bytes, size_t size);
void CloseOpenFile(TOpenFile& file);

// folder + "/" + name, without doubling a separator the folder ends with; an empty folder gives name.
// The name is always taken as relative to the folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace lmr

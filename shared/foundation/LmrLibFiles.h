#pragma once
// Whole-file writes: readers of the file see the old or the new content, never a part.
#include <sys/types.h>

#include <string>

namespace lmr {

// Writes bytes to a new temporary file in the target's folder with the given mode (whatever the umask),
// flushes it to disk and renames it over the target. False with the reason when any step fails; the
// temporary file is removed then and the target is unchanged.
bool WriteFileWhole(const std::string& path, const std::string& bytes, mode_t mode, std::string& error);

}  // namespace lmr

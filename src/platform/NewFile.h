// A file made for writing that nothing else was at: created exclusively, so a
// file, a link or a folder that appeared at its path in the meantime (placed
// there by another program) makes it fail rather than be written through.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Creates `path` and opens it for writing bytes as they are, not inherited by
// a child process. Null, with errno set, when something is at `path` already
// (EEXIST) or it cannot be made.
std::FILE* CreateNewFile(const std::string& path);

} // namespace platform

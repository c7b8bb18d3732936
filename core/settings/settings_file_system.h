#pragma once
// What the settings need from the operating system's file system, and nothing more: reading the
// file under a shared lock, replacing it atomically under an exclusive one, and the few facts
// about paths that decide where the file lives. The POSIX calls are in settings/posix/; another
// system gets a folder of its own beside it. ExecutableDirectory (settings_file.h) and
// ResolveSymbolicLinks (settings_list.h) are defined there too.
#include <string>

// The file's whole content, read under a shared lock; refused, rather than waited for, while a
// writer holds the exclusive one. Throws FileError naming `path` and the system's reason.
std::string ReadFileShared(const std::string& path);

// Replaces the file at `path` by `content` (its permission bits kept; 0644 for a new one). The
// content goes to TemporaryPathFor(path), is flushed to disk and renamed over the old file while
// an exclusive lock is held, so a crash or a full disk never leaves a truncated file. Throws
// FileError naming `path`.
void ReplaceFileAtomically(const std::string& path, const std::string& content);

// True when something is at `path` itself (a link counts, whether its target exists or not).
bool PathExistsAsIs(const std::string& path);

// True when `path`, links followed, exists; false when nothing is there. Throws FileError when
// the system cannot tell (no right to look, a loop of links...).
bool FileExists(const std::string& path);

// Whether this user may create files in `directory`.
bool DirectoryWritableByUs(const std::string& directory);

// Creates `path` and its missing parents, private to this user (the XDG base directory rule).
// Returns the errno of the first folder that neither exists nor could be made (0 when all are
// there): that, not the "no such file" a write would meet later, is why a file there cannot be
// written.
int CreatePrivateDirectories(const std::string& path);

// The running user's home directory from the user database; empty when it has none.
std::string UserDatabaseHome();

#pragma once
// A lock file this process holds for its whole run (one program per settings file, a lane's
// place). Stale when its process has gone, as QLockFile judges, and also when it names this very
// process without this process holding it: a killed program's, whose number Windows (and Wine, in
// a fresh session) gives the next start. QLockFile takes that one for a running program.
#include <QLockFile>
#include <QString>

// QLockFile::tryLock(0), taking back a lock left under this process's number; the held lock is
// then known to be this process's own until ReleaseRunLock. After false, lock.error() says why.
bool TryRunLock(QLockFile& lock, const QString& path);
// Forgets `path` as held here (the QLockFile unlocks itself).
void ReleaseRunLock(const QString& path);

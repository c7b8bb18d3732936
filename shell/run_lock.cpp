#include "run_lock.h"

#include <QCoreApplication>
#include <QSet>
#include <QSysInfo>
#include <mutex>

namespace {
// The locks this process holds: they name this process too, yet are no killed program's.
std::mutex heldHereMutex;
QSet<QString>& HeldHere() {
  static QSet<QString> held;
  return held;
}

bool LeftUnderThisProcessNumber(QLockFile& lock, const QString& path) {
  qint64 pid = 0;
  QString host;
  if (!lock.getLockInfo(&pid, &host, nullptr) || pid != QCoreApplication::applicationPid()) return false;
  // Qt writes Windows' own spelling of the name ("VM") and reads it back in another ("vm"):
  // host names do not tell case apart.
  if (!host.isEmpty() && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0) return false;
  std::lock_guard<std::mutex> guard(heldHereMutex);
  return !HeldHere().contains(path);
}
}  // namespace

bool TryRunLock(QLockFile& lock, const QString& path) {
  if (!lock.tryLock(0)) {
    if (lock.error() != QLockFile::LockFailedError || !LeftUnderThisProcessNumber(lock, path) ||
        !lock.removeStaleLockFile() || !lock.tryLock(0))
      return false;
  }
  std::lock_guard<std::mutex> guard(heldHereMutex);
  HeldHere().insert(path);
  return true;
}

void ReleaseRunLock(const QString& path) {
  std::lock_guard<std::mutex> guard(heldHereMutex);
  HeldHere().remove(path);
}

#include "single_instance.h"

#include "settings/settings_path_refusal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "focus_window.h"
#include "run_lock.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// How long one try to reach the running program may take.
constexpr std::chrono::milliseconds kOneTry{3000};
constexpr unsigned long kBetweenTriesMs = 100;

// The lock files this process holds. A lock file that names this process and is not among them
// was left by another that had the same number. (Tests run several instances in one process.)
}  // namespace

QString CanonicalSettingsPath(const QString& path) {
  const QFileInfo file(path);
  const QString canonical = file.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  // Not there yet (the first start makes it): its folder resolved, or the path only cleaned.
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return QDir(folder).filePath(file.fileName());
  return QDir::cleanPath(file.absoluteFilePath());
}

QString SettingsFileIdentity(const QString& path) {
#ifdef Q_OS_WIN
  if (IsWindowsDeviceName(path.toStdString())) return QString();  // never opened, not even to look
  const std::wstring name = path.toStdWString();
  const HANDLE file = CreateFileW(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return QString();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return QString();
  return QStringLiteral("file:%1:%2:%3")
      .arg(info.dwVolumeSerialNumber)
      .arg(info.nFileIndexHigh)
      .arg(info.nFileIndexLow);
#else
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString();
  return QStringLiteral("file:%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
#endif
}

QString InstanceKey(const QString& settingsIdentity, const QString& user) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(user.toUtf8());
  hash.addData(QByteArray(1, '\0'));  // neither a user's name nor a path holds one
  hash.addData(settingsIdentity.toUtf8());
  return QStringLiteral("barrier-emulator-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString CurrentUserName() {
#ifdef Q_OS_WIN
  return qEnvironmentVariable("USERNAME");
#else
  return QString::number(::getuid());
#endif
}

#ifndef Q_OS_WIN
namespace {
// A folder of this user's alone: a real folder (no link), theirs, open to nobody else.
bool PrivateFolderOf(const QString& path, uid_t user) {
  struct stat st {};
  return !path.isEmpty() && QFileInfo(path).isAbsolute() &&
         ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user &&
         (st.st_mode & 077) == 0;
}

// Something in the instance folder that is this user's (a lock or a socket another user put
// there, in a folder they could write, is not).
bool OwnedBy(const QString& path, uid_t user) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == user;
}
}  // namespace

QString ChooseInstanceFolder(const QString& runtime, const QString& systemRuntime, const QString& temporary,
                             uid_t user) {
  if (PrivateFolderOf(runtime, user)) return runtime;
  if (PrivateFolderOf(systemRuntime, user)) return systemRuntime;
  if (temporary.isEmpty()) return QString();
  // A name anyone can compute: made private, or found private and this user's; someone else's
  // folder of that name (or a link) is never used.
  const QString own = QDir(temporary).filePath(QStringLiteral("barrier-emulator-%1").arg(user));
  ::mkdir(QFile::encodeName(own).constData(), 0700);
  return PrivateFolderOf(own, user) ? own : QString();
}
#endif

QString InstanceFolder() {
#ifdef Q_OS_WIN
  return QDir::tempPath();  // the user's own
#else
  // The user's own folder for sockets and locks, private and emptied at logout; without it in
  // the environment (su, sudo, ssh without a session, cron), the system's one for this user, as
  // a start with it would find it, else a private folder of this user's in the temporary folder.
  // Read here rather than through QStandardPaths, which would make a folder of its own in /tmp.
  const uid_t user = ::getuid();
  return ChooseInstanceFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(user),
                              QDir::tempPath(), user);
#endif
}

SingleInstance::SingleInstance(const QString& key, const QString& folder)
    : lockPath_(folder.isEmpty() ? QString() : QDir(folder).filePath(key + QStringLiteral(".lock"))),
      lock_(lockPath_) {
#ifdef Q_OS_WIN
  serverName_ = key;  // a pipe's name, in the session's own namespace
#else
  serverName_ = QDir(folder).filePath(key + QStringLiteral(".socket"));  // in the same private folder
#endif
  // Held for the whole run: never stale by age, only when its process has gone.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (lock_.isLocked()) ReleaseRunLock(lockPath_);
}

SingleInstance::Claim SingleInstance::ClaimOrForward(std::chrono::milliseconds patience) {
  if (lockPath_.isEmpty()) return Claim::Unguarded;  // no private folder to keep a lock in
  QElapsedTimer clock;
  clock.start();
  for (;;) {
#ifndef Q_OS_WIN
    // A lock or a socket that is not this user's was put there by someone else: it keeps nothing
    // off and answers for nobody. (In a private folder nobody else can put one.)
    for (const QString& planted : {lockPath_, serverName_}) {
      struct stat st {};
      if (QFileInfo(planted).isAbsolute() && ::lstat(QFile::encodeName(planted).constData(), &st) == 0 &&
          !OwnedBy(planted, ::getuid()))
        QFile::remove(planted);
    }
#endif
    if (TryRunLock(lock_, lockPath_)) {
      Listen();
      return Claim::First;
    }
    if (lock_.error() != QLockFile::LockFailedError) return Claim::Unguarded;
    const std::chrono::milliseconds left = patience - std::chrono::milliseconds(clock.elapsed());
    qint64 holder = 0;
    if (lock_.getLockInfo(&holder, nullptr, nullptr)) AllowToComeForward(holder);
    if (AskRunningProgramToShow(serverName_, std::clamp(left, std::chrono::milliseconds(1), kOneTry)))
      return Claim::Forwarded;
    if (std::chrono::milliseconds(clock.elapsed()) >= patience) return Claim::NoAnswer;
    // The holder may not listen yet, or be ending: once it has gone the lock is free.
    QThread::msleep(kBetweenTriesMs);
  }
}

void SingleInstance::Listen() {
  // The lock still keeps later starts off the file when nothing can listen: they say that nobody
  // answers.
  listener_ = ListenForLaterStarts(serverName_, [this] {
    if (onShow_) onShow_();
  });
}

void SingleInstance::StopAnswering() { listener_.reset(); }

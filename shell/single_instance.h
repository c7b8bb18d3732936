#pragma once
// One running program per settings file. Two programs on one file would fight over its lines and
// its journal, and an operator who starts the program from the menu while its window is hidden in
// the tray means the program already running. The first program on a file holds a lock file and
// listens on a local socket (a named pipe on Windows), both named by InstanceKey; a later start
// on the same file finds the lock held, asks the running program through the socket to bring its
// window forward and ends, before it has opened a port or written anything.
//
// The lock settles races between two starts and outlives nothing: a program that crashed or was
// killed leaves a lock file whose process is gone, which QLockFile takes for stale and removes, and
// a socket file nobody listens on, which the next first program removes before it listens (what
// is there and no socket, the program did not make: it stays, and later starts get no answer). A lock
// file naming this very process, which it does not hold, was left by an earlier program that had
// the same process number: Wine gives a program the same number in each of its sessions, and
// Windows reuses numbers. QLockFile takes it for a running program; it is removed too. Both
// live in a folder of the user's alone (InstanceFolder), never beside the settings file (its folder
// may be read-only, or shared); a lock or a socket there that is not the user's is removed, and a
// later start reads no more than the answer it expects. Used on the UI thread.
//
// The socket and the request on it are in instance_channel.h.
#include <QLockFile>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "instance_channel.h"

// The settings file's absolute path with links and "." / ".." resolved, for a file that may not
// exist yet (its folder resolved then, or only cleaned when that is missing too): two spellings of
// one file give one path.
QString CanonicalSettingsPath(const QString& path);

// The settings file's identity: its device and inode number (on Windows its volume and file
// index), so that every name of one file (a hard link too) gives one; empty when it is not there.
QString SettingsFileIdentity(const QString& path);

// "barrier-emulator-" and 32 hexadecimal digits of SHA-256 over the user and the settings file's
// identity (SettingsFileIdentity, or the canonical path of a file that cannot be made): short
// enough for a socket's name, the same for every start of one user on one file.
QString InstanceKey(const QString& settingsIdentity, const QString& user);

// This user as the system knows them (the numeric id on POSIX systems, the account's name on
// Windows): two users on one shared settings file each run their own program.
QString CurrentUserName();

// Where the lock file and the socket go: a folder of this user's alone (a real folder, theirs,
// closed to everybody else). $XDG_RUNTIME_DIR when it is one; else the system's runtime folder for
// the user (/run/user/UID), which a start with $XDG_RUNTIME_DIR finds too; else
// barrier-emulator-UID in the temporary folder, made private; empty when none of them is private
// (someone else made that folder first): the program then runs without the lock. On Windows the
// user's own temporary folder.
QString InstanceFolder();
#ifndef _WIN32
#include <sys/types.h>
QString ChooseInstanceFolder(const QString& runtime, const QString& systemRuntime, const QString& temporary,
                             uid_t user);
#endif

class SingleInstance {
 public:
  enum class Claim {
    First,      // this program runs: the lock is held, and show requests are answered
    Forwarded,  // another program runs on the file and was asked to come forward: end with 0
    NoAnswer,   // another program holds the lock but could not be asked within the patience
    Unguarded,  // no lock could be made (an unwritable folder): this program runs all the same
  };

  SingleInstance(const QString& key, const QString& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock or hands over to the program holding it, trying again until `patience` has
  // passed (a program holding the lock may not listen yet, or be ending). A lock that cannot be
  // made at all (an unwritable folder) does not keep the program from running: Unguarded.
  Claim ClaimOrForward(std::chrono::milliseconds patience);

  // What a show request from a later start runs (posted to the event loop); none by default.
  void SetOnShowRequest(std::function<void()> onShow) { onShow_ = std::move(onShow); }
  // No more requests are answered (the program is ending): a later start waits for the lock
  // instead, and runs once this program has gone. The lock itself goes with this object.
  void StopAnswering();

  QString LockPath() const { return lockPath_; }
  QString ServerName() const { return serverName_; }

 private:
  void Listen();

  QString lockPath_;
  QString serverName_;
  QLockFile lock_;
  std::unique_ptr<InstanceListener> listener_;
  std::function<void()> onShow_;
};

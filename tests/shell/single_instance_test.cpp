// One program per settings file: the key two starts on one file share, the journal folder each
// file gets, and the lock and socket between a running program and a later start (in this process,
// the later start on a thread of its own, as it would block a single event loop).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "journal_folder.h"
#include "single_instance.h"

namespace {
using namespace std::chrono_literals;

TEST(InstanceKey, EverySpellingOfOneFileGivesOneKeyAndOtherFilesOrUsersAnother) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = QDir(dir.path()).canonicalPath();
  ASSERT_TRUE(QDir(root).mkpath("lanes"));
  QFile(root + "/lanes/lane1.ini").open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(root + "/lanes", root + "/lanes-link"));
  ASSERT_TRUE(QFile::link(root + "/lanes/lane1.ini", root + "/lane1-link.ini"));

  const QString key = InstanceKey(CanonicalSettingsPath(root + "/lanes/lane1.ini"), "1000");
  for (const QString& spelling : {root + "/lanes/./lane1.ini", root + "/lanes-link/lane1.ini",
                                  root + "/lanes/../lanes-link/lane1.ini", root + "/lane1-link.ini"}) {
    SCOPED_TRACE(spelling.toStdString());
    EXPECT_EQ(CanonicalSettingsPath(spelling), root + "/lanes/lane1.ini");
    EXPECT_EQ(InstanceKey(CanonicalSettingsPath(spelling), "1000"), key);
  }
  // A file the first start has yet to make: its folder resolved.
  EXPECT_EQ(CanonicalSettingsPath(root + "/lanes-link/new.ini"), root + "/lanes/new.ini");
  EXPECT_EQ(CanonicalSettingsPath(root + "/missing/../x/new.ini"), root + "/x/new.ini");

  EXPECT_NE(InstanceKey(CanonicalSettingsPath(root + "/lanes/lane2.ini"), "1000"), key);
  EXPECT_NE(InstanceKey(CanonicalSettingsPath(root + "/lanes/lane1.ini"), "1001"), key);
  // Short and plain: a socket's name in any folder, a pipe's name on Windows.
  EXPECT_TRUE(QRegularExpression("^barrier-emulator-[0-9a-f]{32}$").match(key).hasMatch()) << key.toStdString();
}

TEST(JournalFolder, TheDefaultFileKeepsTheUsualFolderAnyOtherGetsAReadableOneOfItsOwn) {
  const std::string base = "/home/op/.local/state/barrier-emulator";
  EXPECT_EQ(JournalFolderFor(base, "/home/op/.config/barrier-emulator/settings.ini",
                             "/home/op/.config/barrier-emulator/settings.ini"),
            base);
  const std::string lane = JournalFolderFor(base, "/benches/lane 1.ini", "/home/op/.config/barrier-emulator/settings.ini");
  EXPECT_TRUE(QRegularExpression("^/home/op/.local/state/barrier-emulator/lane_1-[0-9a-f]{8}$")
                  .match(QString::fromStdString(lane))
                  .hasMatch())
      << lane;
  // Two files of one name in different folders, names that would hide or climb.
  EXPECT_NE(JournalFolderName("/a/settings.ini"), JournalFolderName("/b/settings.ini"));
  EXPECT_TRUE(JournalFolderName("/a/settings.ini").startsWith("settings-"));
  EXPECT_TRUE(JournalFolderName("/a/.ini").startsWith("_-"));
  EXPECT_TRUE(JournalFolderName("/a/...ini").startsWith("_..-"));
  EXPECT_EQ(JournalFolderName("/a/" + QString(50, 'x') + ".ini").indexOf('-'), 32);
  EXPECT_EQ(JournalFolderFor("", "/benches/lane1.ini", "/x/settings.ini"), "");  // no state folder: none
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { key_ = InstanceKey(folder_.path() + "/lane.ini", CurrentUserName()); }

  // A later start, on a thread of its own while this one runs the event loop.
  SingleInstance::Claim LaterStart(std::chrono::milliseconds patience) {
    std::atomic<bool> done{false};
    SingleInstance::Claim claim = SingleInstance::Claim::First;
    std::thread start([&] {
      SingleInstance later(key_, folder_.path());
      claim = later.ClaimOrForward(patience);
      done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
    start.join();
    EXPECT_TRUE(ended);
    return claim;
  }

  QTemporaryDir folder_;
  QString key_;
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningProgramToShowItselfAndEnds) {
  SingleInstance first(key_, folder_.path());
  ASSERT_EQ(first.ClaimOrForward(1s), SingleInstance::Claim::First);
  int shown = 0;
  first.SetOnShowRequest([&] { ++shown; });
  EXPECT_EQ(LaterStart(10s), SingleInstance::Claim::Forwarded);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 10000));
  EXPECT_EQ(LaterStart(10s), SingleInstance::Claim::Forwarded);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 10000));
  EXPECT_TRUE(QFile::exists(first.LockPath()));
  EXPECT_TRUE(first.LockPath().startsWith(folder_.path()));
}

TEST_F(SingleInstanceTest, ALockLeftByAnEarlierProgramWithThisProcessNumberIsTakenOver) {
  // As after a crash, when the next start is given the crashed program's number (Wine does so):
  // the lock file names a process that runs, and it is this one.
  SingleInstance start(key_, folder_.path());
  QFile left(start.LockPath());
  ASSERT_TRUE(left.open(QIODevice::WriteOnly));
  left.write(QStringLiteral("%1\n%2\n%3\n")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                 .toUtf8());
  left.close();
  EXPECT_EQ(start.ClaimOrForward(2s), SingleInstance::Claim::First);
  // Held now: another instance of this process still finds it held.
  EXPECT_EQ(LaterStart(300ms), SingleInstance::Claim::Forwarded);
}

TEST_F(SingleInstanceTest, AProgramThatStoppedAnsweringStillKeepsTheFileUntilItHasGone) {
  auto first = std::make_unique<SingleInstance>(key_, folder_.path());
  ASSERT_EQ(first->ClaimOrForward(1s), SingleInstance::Claim::First);
  first->StopAnswering();  // ending
  EXPECT_EQ(LaterStart(300ms), SingleInstance::Claim::NoAnswer);
  first.reset();  // gone
  SingleInstance next(key_, folder_.path());
  EXPECT_EQ(next.ClaimOrForward(1s), SingleInstance::Claim::First);
}

TEST_F(SingleInstanceTest, WhatAKilledProgramLeftBehindDoesNotKeepTheNextStartOff) {
  // A socket nobody listens on any more, and a lock whose process has gone (taken in a child
  // process that then ends without a word, as under SIGKILL).
  const QString socketPath = SingleInstance(key_, folder_.path()).ServerName();
  QFile(socketPath).open(QIODevice::WriteOnly);
  const pid_t child = ::fork();
  if (child == 0) {
    QLockFile lock(SingleInstance(key_, folder_.path()).LockPath());
    ::_exit(lock.tryLock(0) ? 0 : 1);  // no destructor: the lock file stays
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  SingleInstance next(key_, folder_.path());
  ASSERT_TRUE(QFile::exists(next.LockPath()));
  EXPECT_EQ(next.ClaimOrForward(5s), SingleInstance::Claim::First);
  EXPECT_EQ(LaterStart(10s), SingleInstance::Claim::Forwarded);  // and it listens
}

TEST_F(SingleInstanceTest, AFolderWithoutRoomForALockLetsTheProgramRunUnguarded) {
  SingleInstance instance(key_, folder_.path() + "/missing");
  EXPECT_EQ(instance.ClaimOrForward(1s), SingleInstance::Claim::Unguarded);
}

}  // namespace

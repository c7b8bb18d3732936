// One program per settings file: the key two starts on one file share, the journal folder each
// file gets, and the lock and socket between a running program and a later start (in this process,
// the later start on a thread of its own, as it would block a single event loop).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
#include <csignal>
#include <cstdio>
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
  // Letters of any script stay (the file systems take them); separators and quotes do not.
  EXPECT_TRUE(JournalFolderName(QStringLiteral("/a/Полоса 1.ini")).startsWith(QStringLiteral("Полоса_1-")))
      << JournalFolderName(QStringLiteral("/a/Полоса 1.ini")).toStdString();
  EXPECT_TRUE(JournalFolderName(QStringLiteral("/a/въезд\\\"x\".ini")).startsWith(QStringLiteral("въезд__x_-")));
}

TEST(InstanceKey, EveryNameOfOneFileAHardLinkTooHasOneIdentityAndAnotherFileAnother) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.path() + "/lane1.ini", other = dir.path() + "/lane2.ini";
  QFile(file).open(QIODevice::WriteOnly);
  QFile(other).open(QIODevice::WriteOnly);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.path() + "/hard.ini").constData()), 0);
  ASSERT_TRUE(QFile::link(file, dir.path() + "/soft.ini"));
  const QString identity = SettingsFileIdentity(file);
  EXPECT_FALSE(identity.isEmpty());
  EXPECT_EQ(SettingsFileIdentity(dir.path() + "/hard.ini"), identity);
  EXPECT_EQ(SettingsFileIdentity(dir.path() + "/soft.ini"), identity);
  EXPECT_NE(SettingsFileIdentity(other), identity);
  EXPECT_EQ(SettingsFileIdentity(dir.path() + "/missing.ini"), QString());
}

// The folder of the lock and the socket: the user's alone, whatever the environment says.
TEST(InstanceFolder, AFolderOfTheUsersAloneOrNoneAndTheSameWithAndWithoutTheRuntimeVariable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const uid_t me = ::getuid();
  auto folder = [&](const char* name, mode_t mode) {
    const QString path = dir.path() + "/" + name;
    ::mkdir(QFile::encodeName(path).constData(), mode);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
  };
  const QString runtime = folder("runtime", 0700), system = folder("system", 0700), open = folder("open", 0755);
  const QString temporary = folder("tmp", 01777);
  EXPECT_EQ(ChooseInstanceFolder(runtime, system, temporary, me), runtime);
  // su, sudo, cron: no runtime variable; the system's runtime folder is the one a start with the
  // variable set to it uses.
  EXPECT_EQ(ChooseInstanceFolder(QString(), system, temporary, me), ChooseInstanceFolder(system, system, temporary, me));
  EXPECT_EQ(ChooseInstanceFolder(open, system, temporary, me), system) << "a runtime folder others may enter";
  EXPECT_EQ(ChooseInstanceFolder("relative", system, temporary, me), system);
  // Neither: a private folder of the user's in the temporary folder, made so.
  const QString own = ChooseInstanceFolder(QString(), dir.path() + "/none", temporary, me);
  EXPECT_EQ(own, temporary + QStringLiteral("/barrier-emulator-%1").arg(me));
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ChooseInstanceFolder(QString(), QString(), temporary, me), own) << "found again";
  // That name taken by someone else first (another user's folder, or a link): none, never theirs.
  EXPECT_EQ(ChooseInstanceFolder(QString(), QString(), temporary, me + 1), QString());
  ASSERT_TRUE(QFile::link(runtime, temporary + QStringLiteral("/barrier-emulator-%1").arg(me + 2)));
  EXPECT_EQ(ChooseInstanceFolder(QString(), QString(), temporary, me + 2), QString());
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { key_ = InstanceKey(folder_.path() + "/lane.ini", CurrentUserName()); }

  // A later start, on a thread of its own while this one runs the event loop.
  SingleInstance::Claim LaterStart(std::chrono::milliseconds patience, const QString& folder = QString()) {
    std::atomic<bool> done{false};
    SingleInstance::Claim claim = SingleInstance::Claim::First;
    std::thread start([&] {
      SingleInstance later(key_, folder.isEmpty() ? folder_.path() : folder);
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
                 .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName().toUpper())
                 .toUtf8());  // the machine's name in Windows' spelling, as Qt writes it there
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

// Binds a Unix-domain socket at `path` and closes it: the file stays, as a killed program's does,
// and nobody listens on it.
void LeaveSocketFile(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path.toStdString();
  ::close(fd);
}

bool IsSocketFile(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

TEST_F(SingleInstanceTest, WhatAKilledProgramLeftBehindDoesNotKeepTheNextStartOff) {
  // A socket nobody listens on any more, and a lock whose process has gone (taken in a child
  // process that then ends without a word, as under SIGKILL).
  const QString socketPath = SingleInstance(key_, folder_.path()).ServerName();
  LeaveSocketFile(socketPath);
  ASSERT_TRUE(IsSocketFile(socketPath));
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

// Only a socket is taken for one a killed program left: a file of the user's in its place is no
// program's, and is kept. The lock still keeps later starts off; they get no answer.
TEST_F(SingleInstanceTest, WhatIsNoSocketWhereTheSocketGoesIsKeptAndLaterStartsGetNoAnswer) {
  const QString socketPath = SingleInstance(key_, folder_.path()).ServerName();
  QFile file(socketPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("notes\n");
  file.close();
  SingleInstance first(key_, folder_.path());
  EXPECT_EQ(first.ClaimOrForward(1s), SingleInstance::Claim::First);
  EXPECT_EQ(LaterStart(300ms), SingleInstance::Claim::NoAnswer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("notes\n"));
}

// The socket stays beside the lock in the private folder, however long that folder's path (a
// socket's address holds about a hundred bytes), and goes with the program's answering.
TEST_F(SingleInstanceTest, TheSocketLivesBesideTheLockInALongFolderAndGoesWhenTheProgramStopsAnswering) {
  const QString deep = folder_.path() + "/" + QString(60, 'a') + "/" + QString(60, 'b');
  ASSERT_TRUE(QDir().mkpath(deep));
  SingleInstance first(key_, deep);
  ASSERT_EQ(first.ClaimOrForward(1s), SingleInstance::Claim::First);
  EXPECT_TRUE(first.ServerName().startsWith(deep + "/")) << first.ServerName().toStdString();
  EXPECT_TRUE(IsSocketFile(first.ServerName()));
  int shown = 0;
  first.SetOnShowRequest([&] { ++shown; });
  EXPECT_EQ(LaterStart(10s, deep), SingleInstance::Claim::Forwarded);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 10000));
  first.StopAnswering();
  EXPECT_FALSE(QFile::exists(first.ServerName()));
}

TEST_F(SingleInstanceTest, AFolderWithoutRoomForALockLetsTheProgramRunUnguarded) {
  SingleInstance instance(key_, folder_.path() + "/missing");
  EXPECT_EQ(instance.ClaimOrForward(1s), SingleInstance::Claim::Unguarded);
  SingleInstance none(key_, QString());  // no folder of the user's alone
  EXPECT_EQ(none.ClaimOrForward(1s), SingleInstance::Claim::Unguarded);
}

// A lock and a socket another user put where this user's would go (root: as "nobody"; anyone
// else: files this user does not own cannot be made, so the test needs root).
TEST_F(SingleInstanceTest, ALockOrSocketOfAnotherUserKeepsNoStartOff) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  // A process that runs under the program's name (a child of this one): a lock naming it is held
  // to the lock's own checks.
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::pause();
    ::_exit(0);
  }
  SingleInstance start(key_, folder_.path());
  QFile planted(start.LockPath());
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.write(QStringLiteral("%1\n%2\n%3\n")
                    .arg(runner)
                    .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                    .toUtf8());
  planted.close();
  ASSERT_EQ(::chown(QFile::encodeName(start.LockPath()).constData(), 65534, 65534), 0);
  EXPECT_EQ(LaterStart(2s), SingleInstance::Claim::First);
  ::kill(runner, SIGKILL);
  ::waitpid(runner, nullptr, 0);
}

// A peer that streams without ever ending a line costs the start no more than the answer's length.
TEST_F(SingleInstanceTest, ALaterStartReadsNoMoreThanTheAnswerItExpects) {
  const QString path = folder_.path() + "/streaming.socket";
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  std::atomic<long long> sent{0};
  std::thread peer([&] {
    const int connection = ::accept(server, nullptr, nullptr);
    if (connection < 0) return;
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 4096; ++i) {  // 256 MB at most
      const ssize_t n = ::send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::close(connection);
  });
  EXPECT_FALSE(AskRunningProgramToShow(path, 3s));
  peer.join();
  ::close(server);
  // The kernel's buffers take a few hundred kilobytes; a start that read on would take them all.
  EXPECT_LT(sent.load(), 16ll << 20) << "bytes the peer got rid of";
}

}  // namespace

// Where the window finds its picture files: the current directory, beside the executable, then
// the system data directories, for every picture the core asks for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "emulator/emulator.h"
#include "picture_lookup.h"
#include "settings/settings_file.h"

namespace {
void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(PictureLookup, FirstDirectoryHoldingThePictureWins) {
  QTemporaryDir root;
  const QString cwd = root.filePath("cwd"), exe = root.filePath("exe"), data = root.filePath("share");
  const QStringList dirs{cwd, exe, data};
  const std::string car = picture_file::kCarOn;
  // Nowhere: the error will name the current directory's path.
  EXPECT_EQ(LocatePicture(car, dirs), cwd + "/pic/car_on.bmp");
  Touch(data + "/pic/car_on.bmp");
  EXPECT_EQ(LocatePicture(car, dirs), data + "/pic/car_on.bmp");
  Touch(exe + "/pic/car_on.bmp");
  EXPECT_EQ(LocatePicture(car, dirs), exe + "/pic/car_on.bmp");
  Touch(cwd + "/pic/car_on.bmp");
  EXPECT_EQ(LocatePicture(car, dirs), cwd + "/pic/car_on.bmp");
  // A folder of that name is no picture.
  QDir().mkpath(cwd + "/pic/Nice Signo 6_open.bmp");
  Touch(data + "/pic/Nice Signo 6_open.bmp");
  EXPECT_EQ(LocatePicture(picture_file::kBarrierOpen, dirs), data + "/pic/Nice Signo 6_open.bmp");
}

TEST(PictureLookup, SearchOrderIsCurrentThenExecutableThenSystemData) {
  const QStringList dirs = PictureSearchDirectories();
  ASSERT_GE(dirs.size(), 2);
  EXPECT_EQ(dirs[0], QDir::currentPath());
  QString exe = QString::fromStdString(ExecutableDirectory());
  exe.chop(1);
  if (exe != QDir::currentPath()) {
    EXPECT_EQ(dirs[1], exe);
  }
  QStringList systemDirs;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    systemDirs << data + "/barrier-emulator";
  EXPECT_TRUE(systemDirs.contains("/usr/share/barrier-emulator")) << systemDirs.join(' ').toStdString();
  for (const QString& dir : systemDirs) EXPECT_TRUE(dirs.contains(dir)) << dir.toStdString();
  EXPECT_GT(dirs.indexOf("/usr/share/barrier-emulator"), dirs.indexOf(exe));
}
}  // namespace

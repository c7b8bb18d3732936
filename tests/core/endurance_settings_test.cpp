// The endurance run's pause in the settings file: read when there, saved in place only when set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/errors.h"
#include "endurance/endurance_settings.h"
#include "temp_dir.h"

namespace {

// Reads the file in binary so CRLF line ends are compared byte for byte.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EnduranceSettings, ThePauseIsReadAndSavedInPlace) {
  TempDir dir;
  const std::string path = dir.Path() + "/settings.ini";
  { std::ofstream(path, std::ios::binary) << "PORT=SIM\r\nCheck Period In Seconds=5\r\nmy note\r\n"; }
  EXPECT_FALSE(ReadEndurancePause(path)) << "no key: the check period is the pause";
  EXPECT_EQ(Read(path), "PORT=SIM\r\nCheck Period In Seconds=5\r\nmy note\r\n") << "reading writes nothing";
  // When the key is absent, saving appends it as a new CRLF line at the end. A later save rewrites
  // that same line and adds none, as the save of 0 shows.
  SaveEndurancePause(path, 750);
  EXPECT_EQ(Read(path), "PORT=SIM\r\nCheck Period In Seconds=5\r\nmy note\r\nENDURANCE_PAUSE_MS=750\r\n");
  EXPECT_EQ(ReadEndurancePause(path), 750);
  SaveEndurancePause(path, 0);
  EXPECT_EQ(Read(path), "PORT=SIM\r\nCheck Period In Seconds=5\r\nmy note\r\nENDURANCE_PAUSE_MS=0\r\n");
  { std::ofstream(path, std::ios::binary) << "ENDURANCE_PAUSE_MS=-4\r\n"; }
  // A negative pause is read as no pause at all.
  EXPECT_FALSE(ReadEndurancePause(path));
  EXPECT_FALSE(ReadEndurancePause(dir.Path() + "/missing.ini"));
  // Saving to a missing file throws FileError rather than creating the file.
  EXPECT_THROW(SaveEndurancePause(dir.Path() + "/missing.ini", 5), FileError) << "a missing file is not made";
}

}  // namespace

#include <gtest/gtest.h>

#include "base/cp1251.h"
#include "base/error_text.h"

TEST(ErrorTextTest, FullStopOnlyWhenLastCharacterSortsAfterIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ошибка функции EscapeCommFunction", "Ошибка функции EscapeCommFunction."},
      {"Порт занят другой программой", "Порт занят другой программой."},  // Cyrillic last letter
      {"Done.", "Done."},
      {"Really!", "Really!"},
      {"a,", "a,"},
      {"file 7", "file 7."},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ErrorBoxText(in), out) << in;
}

TEST(ErrorTextTest, ProgramTitleFromExecutableName) {
  EXPECT_EQ(ProgramTitle("/opt/x/barrier-emulator"), "barrier-emulator");
  EXPECT_EQ(ProgramTitle("Emulator_Barrier.exe"), "Emulator_barrier");
  EXPECT_EQ(ProgramTitle("/a.b/EMU.v2.bin"), "Emu");
}

TEST(Cp1251Test, DecodesCyrillicPunctuationAndAscii) {
  EXPECT_EQ(Cp1251ToUtf8("\xC2\xE8\xF0\xE5\xEB\xE0\xED"), "Вирелан");
  EXPECT_EQ(Cp1251ToUtf8("\xA8\xB8\xB9 FE"), "Ёё№ FE");
  EXPECT_EQ(Cp1251ToUtf8("\x88\x96\x98"), "€–\xC2\x98");
}

/*
 * Checks the text helpers behind error boxes: the full stop ErrorBoxText adds, the title
 * ProgramTitle takes from an executable path, CP1251 decoding, DescribeCause's wording of a system
 * cause, and an error that carries its cause beside its text.
 */
#include <gtest/gtest.h>


#include "base/cp1251.h"
#include "base/error_text.h"
#include <cerrno>
#include <cstring>
#include "base/errors.h"

// The rule goes by byte value: '!' and ',' sort before '.' and '.' equals it, so they stay as they
// are; '7' and the bytes of a Latin or Cyrillic letter sort after it, so a full stop is added; an
// empty text stays empty.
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

// The folder is dropped even when it holds a dot, and the name is cut at its first dot. All but
// the first character are lowered, so "EMU.v2.bin" gives "Emu".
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

// A trailing line end is dropped from the system's words, and the code follows in decimal with a
// label for its numbering. A default cause gives an empty text.
TEST(SystemCauseTest, TheSystemsWordsAndItsCodeForEachNumbering) {
  const std::pair<SystemCause, std::string> cases[] = {
      {ErrnoCause(EACCES), std::string(std::strerror(EACCES)) + " (errno " + std::to_string(EACCES) + ")"},
      // FormatMessage's texts end with a line end; a Windows code is an unsigned 32-bit value.
      {SystemCause{SystemCause::Kind::Windows, 5, "Access is denied.\r\n"}, "Access is denied. (Windows error 5)"},
      {SystemCause{SystemCause::Kind::Windows, 0xC0000005u, "Invalid access"},
       "Invalid access (Windows error 3221225477)"},
      {SystemCause{SystemCause::Kind::Resolver, -2, "Name or service not known"},
       "Name or service not known (getaddrinfo error -2)"},
      {SystemCause{}, ""},
  };
  for (const auto& [cause, text] : cases) EXPECT_EQ(DescribeCause(cause), text);
}

TEST(SystemCauseTest, AnErrorKeepsItsTextAndCarriesTheCauseBesideIt) {
  const FileError error = CannotOpenFile("/home/u/.config/x/settings.ini", EACCES);
  EXPECT_EQ(std::string(error.what()), CannotOpenFileText("/home/u/.config/x/settings.ini", EACCES));
  EXPECT_EQ(error.Cause(), ErrnoCause(EACCES));
  EXPECT_EQ(CauseOf(error), ErrnoCause(EACCES));
  EXPECT_FALSE(CauseOf(std::runtime_error("not ours")).Known());
  EXPECT_FALSE(CauseOf(SerialError("Ошибка функции EscapeCommFunction")).Known());
}

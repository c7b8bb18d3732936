/*
 * Builds the texts of the error box and of the journal's error lines from raw inputs: an
 * exception's text, the executable's path, an errno value or a SystemCause. CauseOf reads the
 * cause only from an EmulatorError, so any other exception yields a cause of kind None, which
 * DescribeCause turns into an empty string. The cannot-open-file helpers pair the text for the box
 * with the errno cause for the journal, so both report the same failure.
 */
#include "base/error_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/errors.h"

std::string ErrorBoxText(const std::string& errorText) {
  if (errorText.empty()) return errorText;
  // Compare as unsigned bytes, so UTF-8 letters (lead byte >= 0xC0) also take the full stop.
  const unsigned char last = static_cast<unsigned char>(errorText.back());
  // Digits and letters sort after '.', so "Port busy" becomes "Port busy." and "code 5" becomes
  // "code 5.", while "Stop!" (0x21) and "Done." are returned unchanged.
  if (last > static_cast<unsigned char>('.')) return errorText + ".";
  return errorText;
}

std::string ProgramTitle(const std::string& executableFileName) {
  std::string base = executableFileName;
  const auto slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  // find returns npos when there is no full stop, and substr(0, npos) then keeps the whole name;
  // "/opt/BARRIER.exe" is cut to "BARRIER", and the loop below makes it "Barrier".
  base = base.substr(0, base.find('.'));
  for (std::size_t i = 1; i < base.size(); ++i)
    base[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
  return base;
}

std::string CannotOpenFileText(const std::string& fullPath, int errnoValue) {
  return "Cannot open file \"" + fullPath + "\". " + std::strerror(errnoValue);
}

FileError CannotOpenFile(const std::string& fullPath, int errnoValue) {
  return FileError(CannotOpenFileText(fullPath, errnoValue), ErrnoCause(errnoValue));
}

SystemCause ErrnoCause(int errnoValue) {
  return SystemCause{SystemCause::Kind::Errno, errnoValue, std::strerror(errnoValue)};
}

std::string DescribeCause(const SystemCause& cause) {
  const char* numbering = "";
  switch (cause.kind) {
    case SystemCause::Kind::None:
      return {};
    case SystemCause::Kind::Errno:
      numbering = "errno";
      break;
    case SystemCause::Kind::Windows:
      numbering = "Windows error";
      break;
    case SystemCause::Kind::Resolver:
      numbering = "getaddrinfo error";
      break;
  }
  std::string text = cause.text;
  // Some systems end their texts with a line end (FormatMessage does): one line here.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // Trailing line ends and spaces are stripped first, so Errno 13 with the text "Permission
  // denied\n" gives "Permission denied (errno 13)", and an empty text gives just "(errno 13)".
  return (text.empty() ? std::string() : text + " ") + "(" + numbering + " " + std::to_string(cause.code) + ")";
}

SystemCause CauseOf(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const EmulatorError*>(&error)) return ours->Cause();
  return {};
}

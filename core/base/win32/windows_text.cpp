// UTF-8 <-> UTF-16 with MultiByteToWideChar/WideCharToMultiByte, error texts with FormatMessageW.
#include <windows.h>

#include "base/win32/windows_text.h"

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call, with a null buffer, only asks for the UTF-16 length, and the second fills a
  // string of exactly that length; a size query that fails (0) yields an empty string instead of
  // an error.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::string Utf8FromWide(const std::wstring& text) { return Utf8FromWide(text.data(), text.size()); }

std::string EnvironmentVariable(const wchar_t* name) {
  // With no buffer the call returns the size needed including the terminating null, and 0 when the
  // variable is not set.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
  // On success n is the length without the null, so it is below size; n >= size means the value
  // grew between the two calls, and that case is returned as empty.
  if (n == 0 || n >= size) return std::string();
  value.resize(n);
  return Utf8FromWide(value);
}

std::string WindowsErrorText(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text, which is why the address of the pointer is
  // passed in cast form and the buffer is freed with LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8FromWide(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A code the system has no text for still gives a readable line, "Windows error 1234" for code
  // 1234.
  return text.empty() ? "Windows error " + std::to_string(code) : text;
}

SystemCause WindowsCause(std::uint32_t code) {
  return SystemCause{SystemCause::Kind::Windows, code, WindowsErrorText(code)};
}

FileError CannotOpenFileWindows(const std::string& fullPath, std::uint32_t code) {
  return FileError("Cannot open file \"" + fullPath + "\". " + WindowsErrorText(code), WindowsCause(code));
}

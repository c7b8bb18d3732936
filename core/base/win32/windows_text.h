#pragma once
// Text across the Windows boundary, for the win32/ parts of every layer: the program's UTF-8
// strings to and from the UTF-16 of the "W" calls, and a Windows error code as the operator's text
// and as a SystemCause.
#include <cstdint>
#include <string>

#include "base/errors.h"

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text, std::size_t length);
std::string Utf8FromWide(const std::wstring& text);

// The environment variable `name` (GetEnvironmentVariableW) in UTF-8; empty when it is not set.
std::string EnvironmentVariable(const wchar_t* name);

// FormatMessage's text for a system error code (GetLastError, WSAGetLastError), without its line
// end; "Windows error N" when the system has none.
std::string WindowsErrorText(std::uint32_t code);

// The cause of a Windows error code, with the system's text for it.
SystemCause WindowsCause(std::uint32_t code);

// "Cannot open file "<path>". <the system's text>" as a FileError, with the code as its cause.
FileError CannotOpenFileWindows(const std::string& fullPath, std::uint32_t code);

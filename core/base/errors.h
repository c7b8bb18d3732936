#pragma once
// Failures are C++ exceptions raised by the facilities the emulator calls (files, pictures,
// serial layer). The shell catches them at its handler boundary and shows the error box.
//
// An error carries two things: the operator's text, fixed and meant for the box (the serial
// layer's own messages, the cannot-open-file text), and beside it the system's cause when the
// failure came from the operating system: its error code and its own words for it, as the
// system's error functions give them. The box shows the text; the journal and whoever wants to
// say why also get the cause.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

// What the operating system said about a failure.
struct SystemCause {
  // Whose numbering the code follows.
  enum class Kind : std::uint8_t {
    None,      // no system call failed (a refusal of the program's own, a time-out of its own)
    Errno,     // POSIX errno
    Windows,   // a Windows system error code (GetLastError, WSAGetLastError)
    Resolver,  // getaddrinfo's own EAI_ codes
  };
  Kind kind = Kind::None;
  std::int64_t code = 0;  // wide enough for every kind (a Windows code is an unsigned 32-bit value)
  std::string text;       // the system's words for the code, without a line end

  bool Known() const { return kind != Kind::None; }
  bool operator==(const SystemCause& o) const { return kind == o.kind && code == o.code && text == o.text; }
  bool operator!=(const SystemCause& o) const { return !(*this == o); }
};

// The cause of an errno value, with the C library's text for it.
SystemCause ErrnoCause(int errnoValue);

// "Permission denied (errno 13)", "Access is denied. (Windows error 5)"; empty when unknown.
std::string DescribeCause(const SystemCause& cause);

// Base of every error whose text is meant for the operator. The text is UTF-8.
class EmulatorError : public std::runtime_error {
 public:
  explicit EmulatorError(const std::string& text, SystemCause cause = {})
      : std::runtime_error(text), cause_(std::move(cause)) {}
  const SystemCause& Cause() const { return cause_; }

 private:
  SystemCause cause_;
};

// A file could not be read or written: settings, pictures.
class FileError : public EmulatorError {
 public:
  using EmulatorError::EmulatorError;
};

// The serial layer refused or failed an operation; the text is one of the layer's messages.
class SerialError : public EmulatorError {
 public:
  using EmulatorError::EmulatorError;
};

// "Cannot open file "<path>". <reason>" built from an errno value.
std::string CannotOpenFileText(const std::string& fullPath, int errnoValue);

// That text as a FileError, with the errno value as its cause.
FileError CannotOpenFile(const std::string& fullPath, int errnoValue);

// The system's cause of whatever `error` is, when it carries one.
SystemCause CauseOf(const std::exception& error);

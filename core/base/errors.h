#pragma once
// Failures are C++ exceptions raised by the facilities the emulator calls (files, pictures,
// serial layer). The shell catches them at its handler boundary and shows the error box.
#include <stdexcept>
#include <string>

// Base of every error whose text is meant for the operator. The text is UTF-8.
class EmulatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

#include <windows.h>

#include <shellapi.h>

#include "program_arguments.h"

QStringList ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  QStringList arguments;
  if (wide == nullptr) {  // out of memory: what the C runtime made of it
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
  }
  for (int i = 0; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
  LocalFree(wide);
  return arguments;
}

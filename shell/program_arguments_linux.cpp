/*
 * Turns argv into text, each argument decoded from the locale's encoding.
 */
#include "program_arguments.h"

QStringList ProgramArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

/*
 * Answers true for any process number, without looking at the process.
 */
#include "lock_holder.h"

bool ProcessRunsThisProgram(long long) { return true; }

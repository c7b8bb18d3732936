#pragma once
// Whether the process a lock file names still runs this program. Windows hands a killed
// program's process number to whatever starts next (under Wine, a fresh session gives the same
// numbers in the same order), and Qt's own check cannot always read another process's name: a
// number whose process has gone, or runs another executable, holds nothing. When it cannot be
// told, the process is taken for a holder. On Linux Qt's check reads /proc and is enough.
bool ProcessRunsThisProgram(long long pid);

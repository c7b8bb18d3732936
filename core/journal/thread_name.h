#pragma once
// Names the calling thread for top, gdb and the benches (at most 15 characters are kept).
void NameThisThread(const char* name);

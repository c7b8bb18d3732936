/*
 * Names the calling thread with pthread_setname_np; any failure is ignored.
 */
#include <pthread.h>

#include "journal/thread_name.h"

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

/*
 * Opens a path for binary reading by handing its UTF-16 to _wfopen.
 */
#include "open_for_reading.h"

#include <wchar.h>

FILE* OpenForReading(const QString& path) {
  return _wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"rb");
}

// The notification area of Windows hosts every tray icon and shows its balloons itself.
#include "tray_message_service.h"

bool DesktopHostsTrayIcons() { return true; }

void WatchTrayMessageService() {}

// The emulator's desktop program: the schematic window over the emulator core.
#include <QApplication>

#include "Unit1.h"
#include "schematic_font.h"
#include "settings_file.h"
#include "termination_signals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Message boxes and balloons may be the only windows while the schematic is hidden in the tray;
  // closing them must not end the program. The window's close ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  RegisterSchematicFontFamily();

  TForm1 form(BuildSettingsPath);
  CloseOnTerminationSignals(&form, [&form] { form.CloseForSystem(); });
  form.FormCreate();  // tray icon, start-up box, settings, timer, port: before the window shows
  if (!form.Closed()) {
    form.CentreOnScreen();
    form.show();
    QApplication::exec();
  }
  form.FormDestroy();
  return 0;
}

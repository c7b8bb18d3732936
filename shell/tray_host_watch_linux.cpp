// The tray host's comings and goings on Linux: the X11 tray selection through XFixes, and the
// StatusNotifier watcher on the session bus.
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "tray_host_watch.h"

namespace {

const char* const kWatcherService = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";

// The X screen the program runs on: the number after the dot of DISPLAY (":0.1"), else 0.
int ScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return 0;
  const std::string d = display;
  const auto colon = d.rfind(':');
  const auto dot = d.rfind('.');
  if (colon == std::string::npos || dot == std::string::npos || dot < colon) return 0;
  return std::atoi(d.c_str() + dot + 1);
}

// Sees the XFixes notifications of the tray selection among the events of Qt's own connection.
class TraySelectionFilter : public QObject, public QAbstractNativeEventFilter {
 public:
  TraySelectionFilter(QObject* owner, std::uint8_t notifyType, xcb_atom_t selection, std::function<void()> onChange)
      : QObject(owner), notifyType_(notifyType), selection_(selection), onChange_(std::move(onChange)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~TraySelectionFilter() override {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(this);
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != notifyType_) return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != selection_) return false;  // Qt's own (the clipboard, the compositor)
    onChange_();
    return true;  // ours alone: Qt never asked for it
  }

 private:
  std::uint8_t notifyType_;
  xcb_atom_t selection_;
  std::function<void()> onChange_;
};

void WatchX11Tray(QObject* owner, const std::function<void()>& onChange) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;  // Wayland: only the StatusNotifier host
  xcb_connection_t* connection = x11->connection();
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (xfixes == nullptr || !xfixes->present) return;
  // Once, at the start: the version and the atom (Qt's connection has negotiated XFixes already).
  std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber());
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                            nullptr),
      &std::free);
  if (!atom) return;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < ScreenNumber() && screens.rem > 1; ++i) xcb_screen_next(&screens);
  new TraySelectionFilter(owner, static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY),
                          atom->atom, onChange);
  xcb_xfixes_select_selection_input(connection, screens.data->root, atom->atom,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_flush(connection);
}

// Receives the watcher's signals (QDBusConnection::connect wants a slot).
class StatusNotifierHostSignals : public QObject {
  Q_OBJECT
 public:
  StatusNotifierHostSignals(QObject* owner, std::function<void()> onChange)
      : QObject(owner), onChange_(std::move(onChange)) {}
 public slots:
  void HostChanged() { onChange_(); }

 private:
  std::function<void()> onChange_;
};

// A session bus to watch: named in the environment, or at its usual place. Without one the bus
// library would try to launch one for the X display.
bool SessionBusExpected() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

void WatchStatusNotifierHost(QObject* owner, const std::function<void()>& onChange) {
  if (!SessionBusExpected()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Both only add match rules: the answers come as signals, the UI thread never waits.
  auto* service = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, owner);
  QObject::connect(service, &QDBusServiceWatcher::serviceOwnerChanged, owner, [onChange] { onChange(); });
  auto* host = new StatusNotifierHostSignals(owner, onChange);
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    bus.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                QString::fromLatin1(kWatcherService), QString::fromLatin1(signal), host, SLOT(HostChanged()));
}

}  // namespace

void WatchTrayHost(QObject* owner, std::function<void()> onChange) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) WatchX11Tray(owner, onChange);
  WatchStatusNotifierHost(owner, onChange);
}

#include "tray_host_watch_linux.moc"

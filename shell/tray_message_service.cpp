/*
 * Keeps one HostWatch, owned by the application object and reached through a static QPointer; its
 * cached flag answers DesktopHostsTrayIcons. The flag is refreshed by an asynchronous
 * Properties.Get of IsStatusNotifierHostRegistered whenever the SessionBusName listener reports
 * the watcher running, and whenever the watcher signals that a host registered or unregistered.
 * Nothing blocks, and an error reply leaves the old value in place.
 */
#include "tray_message_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

#include "session_bus_name.h"

namespace {
const char* const kWatcherService = "org.kde.StatusNotifierWatcher";
const char* const kWatcherPath = "/StatusNotifierWatcher";
constexpr int kAnswerTimeoutMs = 5000;

// The watcher's name on the bus and the last answer about its host; asked again, without waiting,
// when the watcher comes or says that a host came or went.
class HostWatch : public QObject {
  Q_OBJECT
 public:
  explicit HostWatch(QObject* parent)
      : QObject(parent), watcher_(new SessionBusName(QString::fromLatin1(kWatcherService), this)) {
    // Each report drops the flag first, so DesktopHostsTrayIcons answers false until the new Get
    // replies.
    watcher_->SetListener([this](bool runs) {
      hostRegistered_ = false;
      if (runs) Ask();
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      bus.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                  QString::fromLatin1(kWatcherService), QString::fromLatin1(signal), this, SLOT(Ask()));
  }

  bool HostRegistered() const { return hostRegistered_; }

 public slots:
  void Ask() {
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
                                                      QString::fromLatin1(kWatcherPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
    // The pending watcher and its lambda are parented to this object, so they go with the
    // HostWatch. Calls may overlap, and whichever finishes last sets the flag.
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, kAnswerTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
      const QDBusPendingReply<QDBusVariant> reply = *call;
      call->deleteLater();
      if (!reply.isError()) hostRegistered_ = reply.value().variant().toBool();
    });
  }

 private:
  SessionBusName* watcher_;
  bool hostRegistered_ = false;
};

// Goes null once the application deletes the HostWatch; DesktopHostsTrayIcons then answers false,
// and WatchTrayMessageService makes a new one.
QPointer<HostWatch>& Watch() {
  static QPointer<HostWatch> watch;
  return watch;
}
}  // namespace

void WatchTrayMessageService() {
  if (Watch().isNull()) Watch() = new HostWatch(QCoreApplication::instance());
}

bool DesktopHostsTrayIcons() {
  const HostWatch* watch = Watch().data();
  return watch != nullptr && watch->HostRegistered();
}

#include "tray_message_service.moc"

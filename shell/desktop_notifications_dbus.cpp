// The freedesktop notification service on the session bus (org.freedesktop.Notifications).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "desktop_notifications.h"

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kApplicationName = "barrier-emulator";
const char* const kInformationIcon = "dialog-information";

quint32& LastId() {
  static quint32 id = 0;  // 0: none sent yet, or closed
  return id;
}

bool ServiceRuns(QDBusConnection& bus) {
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
}

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                        QString::fromLatin1(kService), QString::fromLatin1(method));
}
}  // namespace

bool SendDesktopNotification(const QString& title, const QString& text, int timeoutMs,
                             std::function<void()> onFailure) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!ServiceRuns(bus)) return false;
  QDBusMessage notify = Call("Notify");
  // The body may be received data: services read a small markup, so the text goes escaped.
  notify << QString::fromLatin1(kApplicationName) << LastId() << QString::fromLatin1(kInformationIcon) << title
         << text.toHtmlEscaped() << QStringList() << QVariantMap() << qint32(timeoutMs);
  // Asynchronous: a slow service never holds the window up.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [onFailure = std::move(onFailure)](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<quint32> reply = *call;
                     call->deleteLater();
                     if (reply.isError()) {
                       if (onFailure) onFailure();
                       return;
                     }
                     LastId() = reply.value();
                   });
  return true;
}

void CloseDesktopNotification() {
  if (LastId() == 0) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (ServiceRuns(bus)) bus.asyncCall(Call("CloseNotification") << LastId());
  LastId() = 0;
}

// The freedesktop notification service on the session bus (org.freedesktop.Notifications).
// Nothing here waits for the bus: whether the service runs is watched (session_bus_name.h), and a
// notification is sent without waiting for its answer. A bus that stalls costs a notification
// (shown by the program itself once the answer is overdue), never the UI thread's time.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include "desktop_notifications.h"
#include "session_bus_name.h"
#include "tray_message_service.h"

namespace {
const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kApplicationName = "barrier-emulator";
const char* const kInformationIcon = "dialog-information";
// A notification the service has not taken in this time is shown by the program itself.
constexpr int kNotifyAnswerTimeoutMs = 3000;

quint32& LastId() {
  static quint32 id = 0;  // 0: none sent yet, or closed
  return id;
}

QPointer<SessionBusName>& ServiceName() {
  static QPointer<SessionBusName> name;
  return name;
}

// Only when the service is known to run: unknown (the bus has not answered yet) counts as absent.
bool ServiceRuns() {
  const SessionBusName* name = ServiceName().data();
  return name != nullptr && name->HasOwner().value_or(false);
}

QDBusMessage Call(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                        QString::fromLatin1(kService), QString::fromLatin1(method));
}
}  // namespace

void WatchDesktopServices() {
  if (ServiceName().isNull())
    ServiceName() = new SessionBusName(QString::fromLatin1(kService), QCoreApplication::instance());
  WatchTrayMessageService();
}

bool SendDesktopNotification(const QString& title, const QString& text, int timeoutMs,
                             std::function<void()> onFailure) {
  if (!ServiceRuns()) return false;
  QDBusMessage notify = Call("Notify");
  // The body may be received data: services read a small markup, so the text goes escaped.
  notify << QString::fromLatin1(kApplicationName) << LastId() << QString::fromLatin1(kInformationIcon) << title
         << text.toHtmlEscaped() << QStringList() << QVariantMap() << qint32(timeoutMs);
  auto* watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(notify, kNotifyAnswerTimeoutMs), ServiceName().data());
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
  if (ServiceRuns()) QDBusConnection::sessionBus().asyncCall(Call("CloseNotification") << LastId());
  LastId() = 0;
}

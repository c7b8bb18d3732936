/*
 * Tracks whether a session-bus name has an owner by asking NameHasOwner once, asynchronously, and
 * by listening for owner changes through a QDBusServiceWatcher. Both paths meet in Set, which
 * stores the answer and calls the listener only when it differs from the one stored. An owner
 * change that arrives before the reply is newer than the reply, so the reply is then ignored.
 */
#include "session_bus_name.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
// A bus that has not answered the first question in this time is taken as having nobody there.
constexpr int kFirstAnswerTimeoutMs = 5000;
}  // namespace

SessionBusName::SessionBusName(const QString& name, QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // No session bus: the answer is set to false directly, without going through Set, so no listener
  // call happens.
  if (!bus.isConnected()) {
    hasOwner_ = false;
    return;
  }
  auto* watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            changedSinceAsked_ = true;
            Set(!newOwner.isEmpty());
          });
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("NameHasOwner"));
  ask << name;
  auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(ask, kFirstAnswerTimeoutMs), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<bool> reply = *call;
    call->deleteLater();
    if (changedSinceAsked_) return;
    // A call that failed or timed out counts as no owner.
    Set(!reply.isError() && reply.value());
  });
}

void SessionBusName::Set(bool hasOwner) {
  const bool changed = hasOwner_ != hasOwner;
  hasOwner_ = hasOwner;
  if (changed && onChange_) onChange_(hasOwner);
}

#pragma once
// Whether a name on the session bus has an owner, known without ever waiting for the bus: the
// first answer is asked for asynchronously and every later change comes as the bus's own
// owner-changed signal. A bus that is slow or stopped (overloaded, suspended) leaves the answer as
// it was, or unknown; the UI thread never blocks on it.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QDBusServiceWatcher;

class SessionBusName : public QObject {
 public:
  // Starts watching `name` on the session bus; with no session bus the name is known absent.
  SessionBusName(const QString& name, QObject* parent);

  // Unknown until the bus has answered.
  std::optional<bool> HasOwner() const { return hasOwner_; }
  // Told on the UI thread every time the answer changes (the first answer included).
  void SetListener(std::function<void(bool hasOwner)> onChange) { onChange_ = std::move(onChange); }

 private:
  void Set(bool hasOwner);

  std::optional<bool> hasOwner_;
  bool changedSinceAsked_ = false;  // an owner change came before the first answer: it is newer
  std::function<void(bool)> onChange_;
};

// A stand-in for the desktop's notification service, for the Xvfb tests: it takes the name
// org.freedesktop.Notifications on the session bus it is started on and writes every call it gets
// to a file, one line each ("Notify<TAB>title<TAB>body" or the method's name), then answers as the
// real service does.
//   fake_notifications LOG_FILE
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <cstdio>

namespace {
class Service : public QDBusVirtualObject {
 public:
  explicit Service(QString logPath) : logPath_(std::move(logPath)) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> args = message.arguments();
    QString line = message.member();
    if (message.member() == QLatin1String("Notify") && args.size() >= 5)
      line += QLatin1Char('\t') + args[3].toString() + QLatin1Char('\t') +
              args[4].toString().replace(QLatin1Char('\n'), QLatin1String("\\n"));
    QFile log(logPath_);
    if (log.open(QIODevice::Append)) log.write((line + QLatin1Char('\n')).toUtf8());
    if (message.member() == QLatin1String("Notify")) {
      connection.send(message.createReply(QVariant::fromValue(quint32(++lastId_))));
    } else if (message.member() == QLatin1String("GetCapabilities")) {
      connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
    } else if (message.member() == QLatin1String("GetServerInformation")) {
      connection.send(message.createReply(QList<QVariant>{QStringLiteral("fake"), QStringLiteral("test"),
                                                          QStringLiteral("1"), QStringLiteral("1.2")}));
    } else {
      connection.send(message.createReply());
    }
    return true;
  }

 private:
  QString logPath_;
  quint32 lastId_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_notifications LOG_FILE\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  Service service(QString::fromLocal8Bit(argv[1]));
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    std::fprintf(stderr, "fake_notifications: cannot take the service's name\n");
    return 1;
  }
  return QCoreApplication::exec();
}

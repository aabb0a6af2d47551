/*
 * Implements the RemoteDesktop portal interface over the session bus with Qt D-Bus. CreateSession,
 * SelectDevices and Start go through Request, which picks a handle token and subscribes to
 * Response on the request object path built from the bus's unique name and that token. It then
 * files the callback in Pending and sends the call asynchronously, so each callback runs once,
 * from Response or from the call's error. Key events bypass this and queue in Keys, sent one at a
 * time. Callbacks run from Qt's event loop, not from within the request methods.
 */
#include "linux/RemoteDesktopPortal_dbus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <map>
#include <utility>

namespace glidra {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString RemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

using TDone = std::function<void(const TPortalReply&)>;

// Every request of the portal answers with a Response signal on a request object whose path
// follows from our bus name and a token we choose; it is subscribed to before the call, so that
// no answer can come first.
class TDBusRemoteDesktop final : public QObject,
                                 protected QDBusContext,
                                 public TRemoteDesktopPortal {
  Q_OBJECT
public:
  // Bus is the session bus connection; when it is not connected, every Request fails through Fail.
  TDBusRemoteDesktop() : Bus(QDBusConnection::sessionBus()) {}

  ~TDBusRemoteDesktop() override {
    // Each path still waiting is unsubscribed; the callbacks of those requests are not called.
    for (const auto& [path, done] : Pending) Unsubscribe(path);
  }

  void CreateSession(TDone done) override {
    // The session token comes from the same counter as request tokens: on a fresh object this
    // gives session token glidra1, and Request then takes glidra2.
    QVariantMap options{{QStringLiteral("session_handle_token"), NextToken()}};
    Request(QStringLiteral("CreateSession"), {}, options, std::move(done));
  }
  void SelectDevices(const std::string& session, const std::string& restoreToken,
                     TDone done) override {
    // Kept until revoked (persist_mode 2) where the portal can; older ones ignore both.
    QVariantMap options{{QStringLiteral("types"), QVariant::fromValue(uint(1))},
                        {QStringLiteral("persist_mode"), QVariant::fromValue(uint(2))}};
    // An empty token leaves the option out rather than sending an empty string.
    if (!restoreToken.empty())
      options.insert(QStringLiteral("restore_token"), QString::fromStdString(restoreToken));
    Request(QStringLiteral("SelectDevices"), {SessionPath(session)}, options, std::move(done));
  }
  void Start(const std::string& session, TDone done) override {
    // The empty string fills the parent window argument, naming no parent.
    Request(QStringLiteral("Start"), {SessionPath(session), QString()}, {}, std::move(done));
  }
  void NotifyKeyboardKeysym(const std::string& session, uint32_t keysym, bool pressed) override {
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktop,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    // The casts fix the D-Bus types the arguments are marshalled as: a signed int for the keysym
    // and an unsigned int for the state.
    call << SessionPath(session) << QVariantMap() << static_cast<int>(keysym)
         << static_cast<uint>(pressed ? 1 : 0);
    call.setAutoStartService(false);
    Keys.push_back(std::move(call));
    // Starts the chain only when idle; otherwise the finished handler of the call in flight picks
    // this key up.
    if (!KeyInFlight) SendNextKey();
  }
  void Close(const std::string& session) override {
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, QString::fromStdString(session),
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close"));
    // Waits at most 1000 ms for the reply, which is not examined.
    Bus.call(call, QDBus::Block, 1000);
  }

public slots:
  void Response(uint code, const QVariantMap& results) {
    // QDBusContext gives the path of the object that sent the signal; signals for paths not
    // pending are ignored.
    const auto it = Pending.find(message().path());
    if (it == Pending.end()) return;
    // The callback is moved out and its entry erased before done runs, so done can start new
    // requests that insert into Pending.
    TDone done = std::move(it->second);
    Unsubscribe(it->first);
    Pending.erase(it);
    TPortalReply reply;
    reply.Code = code;
    const QVariant session = results.value(QStringLiteral("session_handle"));
    // session_handle may arrive as an object path or as a string; either becomes the same
    // std::string path.
    reply.Session = session.canConvert<QDBusObjectPath>() &&
                            session.userType() == qMetaTypeId<QDBusObjectPath>()
                        ? session.value<QDBusObjectPath>().path().toStdString()
                        : session.toString().toStdString();
    // Missing keys give 0 and an empty string.
    reply.Devices = results.value(QStringLiteral("devices")).toUInt();
    reply.RestoreToken = results.value(QStringLiteral("restore_token")).toString().toStdString();
    done(reply);
  }

private:
  static QVariant SessionPath(const std::string& session) {
    return QVariant::fromValue(QDBusObjectPath(QString::fromStdString(session)));
  }

  // Tokens count up per object and never reset: glidra1, glidra2, and so on.
  QString NextToken() { return QStringLiteral("glidra%1").arg(++Tokens); }

  void Subscribe(const QString& path) {
    Bus.connect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                SLOT(Response(uint, QVariantMap)));
  }
  void Unsubscribe(const QString& path) {
    Bus.disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), this,
                   SLOT(Response(uint, QVariantMap)));
  }

  // Fails done from the event loop, as an answer would come.
  void Fail(TDone done, const QString& error) {
    // The zero-delay timer defers the callback to the event loop; with this as context it is
    // dropped if the object goes first.
    QTimer::singleShot(0, this, [done = std::move(done), error] {
      TPortalReply reply;
      reply.Error = error.toStdString();
      done(reply);
    });
  }

  void Request(const QString& method, QVariantList args, QVariantMap options, TDone done) {
    if (!Bus.isConnected()) return Fail(std::move(done), QStringLiteral("no session bus"));
    const QString token = NextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // For a unique name ":1.42", mid(1) gives "1.42" and the replacement "1_42", so token glidra2
    // yields /org/freedesktop/portal/desktop/request/1_42/glidra2.
    QString sender = Bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path =
        PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // Subscribing before sending the call means no Response can arrive unheard.
    Subscribe(path);
    Pending[path] = std::move(done);
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktop, method);
    args.append(options);
    call.setArguments(args);
    // The watcher is parented to this object and deletes itself once finished.
    auto* watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, path] {
      watcher->deleteLater();
      QDBusPendingReply<QDBusObjectPath> reply = *watcher;
      if (!reply.isError()) {
        // A portal older than the token rule names another request object.
        const QString handle = reply.value().path();
        // The subscription and callback move to the handle the portal returned, but only while the
        // request is still waiting.
        if (handle != path && Pending.count(path) != 0) {
          Unsubscribe(path);
          Subscribe(handle);
          Pending[handle] = std::move(Pending[path]);
          Pending.erase(path);
        }
        return;
      }
      // An entry already answered is left alone; otherwise the callback gets the error message, or
      // the error's name when the message is empty.
      const auto it = Pending.find(path);
      if (it == Pending.end()) return;
      TDone failed = std::move(it->second);
      Unsubscribe(path);
      Pending.erase(it);
      TPortalReply answer;
      answer.Error = reply.error().message().toStdString();
      if (answer.Error.empty()) answer.Error = reply.error().name().toStdString();
      failed(answer);
    });
  }

  // One key at a time: the portal handles calls on several threads, and keys sent while
  // another is on its way may overtake it (a release before its press leaves the key held).
  void SendNextKey() {
    // KeyInFlight is true exactly while a key call awaits its finished signal; clearing it lets
    // the next NotifyKeyboardKeysym restart the chain.
    KeyInFlight = !Keys.empty();
    if (!KeyInFlight) return;
    auto* watcher = new QDBusPendingCallWatcher(Bus.asyncCall(Keys.front()), this);
    Keys.pop_front();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
      watcher->deleteLater();
      // The next key goes out whether this call succeeded or failed.
      SendNextKey();
    });
  }

  QDBusConnection Bus;
  std::deque<QDBusMessage> Keys;
  bool KeyInFlight = false;
  int Tokens = 0;
  // Keyed by request object path; each entry holds the callback still owed an answer.
  std::map<QString, TDone> Pending;
};

} // namespace

std::unique_ptr<TRemoteDesktopPortal> CreateRemoteDesktopPortal() {
  return std::make_unique<TDBusRemoteDesktop>();
}

} // namespace glidra

#include "RemoteDesktopPortal_dbus.moc"

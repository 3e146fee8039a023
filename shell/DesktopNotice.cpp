/*
 * Sends launcher progress and end-of-batch notifications over D-Bus and acts on the answer to a
 * notification. Progress and ClearProgress both go out through SendLauncher, with m_lastPermille
 * filtering repeats. Notify remembers the MP3 path at once and the notification's id when the
 * reply arrives; ActionInvoked needs both before it hands the path to ShowInFolder. Replies come
 * back through the event loop, to watchers that are children of the notice.
 */
#include "shell/DesktopNotice.h"

#include "app/Texts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace {
const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kShowFolderAction = QStringLiteral("show-folder");
const QString kLauncherApp = QStringLiteral("application://" WAVELARK_APP_ID ".desktop");

QDBusConnection Connect(const QString &address, QString &ownName)
{
    if (address.isEmpty())
        return QDBusConnection::sessionBus();
    // QtDBus looks connections up by name, so the member's address in hex gives each live notice
    // in the process a name of its own.
    ownName = QStringLiteral("wavelark-bus-%1").arg(quintptr(&ownName), 0, 16);
    return QDBusConnection::connectToBus(address, ownName);
}
} // namespace

DesktopNotice::DesktopNotice(const QString &busAddress, QObject *parent)
    : QObject(parent)
    , OpenFolder([](const QUrl &folder) { QDesktopServices::openUrl(folder); })
    , m_bus(Connect(busAddress, m_ownName))
// m_ownName comes first among the members, so Connect may set it.
{
    // The string-based SLOT matches by signature, so ActionInvoked must keep taking a uint and a
    // QString, as the signal carries them.
    if (m_bus.isConnected())
        m_bus.connect(QString(), kNotifyPath, kNotifyService, QStringLiteral("ActionInvoked"), this,
                      SLOT(ActionInvoked(uint, QString)));
}

DesktopNotice::~DesktopNotice()
{
    // The name stays empty on the shared session bus, which other code in the process may still
    // use; only a connection opened by Connect is closed.
    if (!m_ownName.isEmpty())
        QDBusConnection::disconnectFromBus(m_ownName);
}

// 0.4567 becomes 456 and goes out as 0.456; 0.4569 right after it gives 456 again and sends
// nothing. A fraction of 1.2 is held to 1000 and goes out as 1.
void DesktopNotice::Progress(double fraction)
{
    // Docks redraw on every signal: only whole tenths of a percent go out.
    const int permille = qBound(0, int(fraction * 1000), 1000);
    if (permille == m_lastPermille)
        return;
    m_lastPermille = permille;
    SendLauncher(
        {{QStringLiteral("progress"), permille / 1000.0}, {QStringLiteral("progress-visible"), true}});
}

void DesktopNotice::ClearProgress()
{
    // No real value is -1, so the next Progress is sent even if it repeats the last one before the
    // clearing.
    m_lastPermille = -1;
    SendLauncher({{QStringLiteral("progress"), 0.0}, {QStringLiteral("progress-visible"), false}});
}

void DesktopNotice::SendLauncher(const QVariantMap &properties)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/org/wavelark/Wavelark/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    update << kLauncherApp << properties;
    m_bus.send(update);
}

void DesktopNotice::Notify(const QString &text, const QString &firstMp3)
{
    if (!m_bus.isConnected())
        return;
    m_firstMp3 = firstMp3;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyService, QStringLiteral("Notify"));
    // The list holds pairs, a key and then its label; the key is what comes back in ActionInvoked.
    QStringList actions;
    if (!firstMp3.isEmpty())
        actions << kShowFolderAction << Texts::ShowInFolder.tr();
    // The D-Bus signature follows from the C++ types, hence the explicit uint and int. Here 0
    // replaces no earlier notification and -1 leaves the display time to the service.
    call << QStringLiteral("Wavelark") << uint(0) << QStringLiteral(WAVELARK_APP_ID)
         << QStringLiteral("Wavelark") << text << actions
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral(WAVELARK_APP_ID)}} << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        // No notification service: nothing to tell, nobody to ask.
        if (!reply.isError())
            m_notification = reply.value();
        w->deleteLater();
    });
}

void DesktopNotice::ActionInvoked(uint id, const QString &action)
{
    // The signal also arrives for other programs' notifications, so the id must match. Zero is the
    // value before a first successful reply and never counts as a match.
    if (id == 0 || id != m_notification || action != kShowFolderAction || m_firstMp3.isEmpty())
        return;
    ShowInFolder(m_firstMp3);
}

void DesktopNotice::ShowInFolder(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Worked out now and captured by value, for the reply comes after this method has returned:
    // "/music/a.mp3" gives "/music".
    const QString folder = QFileInfo(path).absolutePath();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher *w) {
        // No file manager answers: the folder itself, in whatever opens folders.
        if (w->isError() && OpenFolder)
            OpenFolder(QUrl::fromLocalFile(folder));
        w->deleteLater();
    });
}

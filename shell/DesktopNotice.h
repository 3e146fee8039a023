#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QDBusPendingCallWatcher;

// What the desktop learns of a batch over the session bus: the launcher's
// progress (com.canonical.Unity.LauncherEntry) while it runs, and one
// notification (org.freedesktop.Notifications) when it ends unseen, whose
// "Show in folder" asks the file manager (org.freedesktop.FileManager1) to
// show the first MP3. Every call is asynchronous and best effort: without a
// bus or a service nothing happens and nobody is told.
class DesktopNotice final : public QObject {
    Q_OBJECT

public:
    // `busAddress` empty: the session bus.
    explicit DesktopNotice(const QString &busAddress, QObject *parent = nullptr);
    ~DesktopNotice() override;

    // The batch's fraction done, 0 to 1, on the launcher.
    void Progress(double fraction);
    // No more progress on the launcher.
    void ClearProgress();
    // One notification; `firstMp3` empty: no action.
    void Notify(const QString &text, const QString &firstMp3);
    // Asks the file manager to show the file; without one, opens its folder
    // through OpenFolder.
    void ShowInFolder(const QString &path);

    // Opens a folder in the desktop's handler; tests put their own here.
    std::function<void(const QUrl &)> OpenFolder;

private slots:
    void ActionInvoked(uint id, const QString &action);

private:
    void SendLauncher(const QVariantMap &properties);

    QString m_ownName; // a private connection of ours, to close at the end
    QDBusConnection m_bus;
    int m_lastPermille = -1;
    uint m_notification = 0;
    QString m_firstMp3;
};

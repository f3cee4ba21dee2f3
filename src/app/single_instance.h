#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One running program per user. The first start holds a lock in the user's
// runtime folder and listens on a local socket beside it; a later start hands
// its files to it there and ends. Only the same user can connect: the folder
// and the socket are the user's alone, and each side checks the other's uid.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        // This is the running program; later starts reach it.
        Primary,
        // Another start runs already and has taken the files.
        HandedOver,
        // Neither: no runtime folder, or the running one did not answer.
        Alone,
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running program, or hands `files` (absolute paths) to the
    // one that runs, waiting at most a few seconds for it to accept them.
    // `autostart`: this start came from launch at login.
    Role claim(const QStringList& files, bool autostart);

    // The socket later starts connect to (in $XDG_RUNTIME_DIR or Qt's
    // per-user replacement for it); empty when there is none.
    static QString socketPath();

Q_SIGNALS:
    // A later start handed these files over (`autostart`: it came from
    // launch at login and asks for nothing to be shown).
    void handedOver(const QStringList& files, bool autostart);

private:
    bool _listen(const QString& path);
    void _accept();
    static bool _handOver(const QString& path, const QStringList& files, bool autostart);

    int _lockFd = -1;
    QLocalServer _server;
};

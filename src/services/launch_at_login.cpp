/*
 * Builds, writes and removes the autostart desktop entry from the name, executable path and
 * arguments that setup stores. enable checks every part, creates the folder and replaces the file
 * atomically; isEnabled only tests that the file exists.
 */
#include "services/launch_at_login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

// Only stores the parts; nothing is written until enable. entryPath and entryText read these
// fields, which are empty before setup.
void LaunchAtLogin::setup(const QString& appName, const QString& executablePath,
                          const QStringList& arguments) {
    _appName = appName;
    _executablePath = executablePath;
    _arguments = arguments;
}

QString LaunchAtLogin::entryPath() const {
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).filePath(u"autostart/"_s + _appName + u".desktop");
}

QString LaunchAtLogin::quoteExecArgument(const QString& argument) {
    QString quoted = u"\""_s;
    for (const QChar c : argument) {
        // Example: the argument a$b becomes "a\\$b", and a single backslash becomes four, because
        // both the quoting backslash and the literal one are doubled again for the value escape.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            // The quoting rule's backslash, itself escaped as a string value.
            quoted += u"\\\\"_s;
            quoted += c == u'\\' ? u"\\\\"_s : QString(c);
        } else if (c == u'%') {
            // A percent sign starts a field code in an Exec line, so a literal one is doubled.
            quoted += u"%%"_s;
        } else {
            quoted += c;
        }
    }
    return quoted + u'"';
}

QString LaunchAtLogin::entryText() const {
    // The executable is quoted like every argument, then all parts are joined with single spaces.
    QStringList command{quoteExecArgument(_executablePath)};
    for (const QString& argument : _arguments) {
        command.append(quoteExecArgument(argument));
    }
    return u"[Desktop Entry]\n"
           u"Type=Application\n"
           u"Name="_s +
           _appName + u"\nComment=" + _appName + u" startup script\nExec=" + command.join(u' ') +
           u"\nStartupNotify=false\nTerminal=false\n";
}

bool LaunchAtLogin::isEnabled() const {
    return QFileInfo::exists(entryPath());
}

bool LaunchAtLogin::enable(QString& error) const {
    const QString path = entryPath();
    // Every part is checked before the disk is touched, so a rejected part leaves any existing
    // entry unchanged.
    for (const QString& part : QStringList{_appName, _executablePath} + _arguments) {
        // A line break would end the Exec line early; no program path has one.
        if (part.contains(u'\n') || part.contains(u'\r')) {
            error = u"cannot write a line break into "_s + path;
            return false;
        }
    }
    if (!QDir().mkpath(QFileInfo(path).path())) {
        error = u"cannot create the folder "_s + QFileInfo(path).path();
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText().toUtf8()) < 0 ||
        !file.commit()) {
        error = file.errorString() + u": "_s + path;
        return false;
    }
    return true;
}

bool LaunchAtLogin::disable(QString& error) const {
    QFile file(entryPath());
    // A missing entry counts as already disabled, not as an error.
    if (file.exists() && !file.remove()) {
        error = file.errorString() + u": "_s + file.fileName();
        return false;
    }
    return true;
}

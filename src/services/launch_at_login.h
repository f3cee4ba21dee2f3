#pragma once

#include <QString>
#include <QStringList>

// Starting the program at login, as an XDG autostart entry: the file
// "<name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart when
// the variable is unset). Enabled means that the file exists.
class LaunchAtLogin {
public:
    void setup(const QString& appName, const QString& executablePath, const QStringList& arguments);

    QString entryPath() const;
    // The entry's full text, with the command line quoted for Exec.
    QString entryText() const;

    bool isEnabled() const;
    // Write or remove the entry; on failure `error` says why.
    bool enable(QString& error) const;
    bool disable(QString& error) const;

    // One argument of an Exec line: in double quotes with `"`, `` ` ``, `$`
    // and `\` escaped, then with the value escapes of a desktop entry applied
    // (each backslash doubled) and `%` written as "%%" (no field code).
    static QString quoteExecArgument(const QString& argument);

private:
    QString _appName;
    QString _executablePath;
    QStringList _arguments;
};

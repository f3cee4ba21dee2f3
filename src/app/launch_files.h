#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The files the program was asked to offer for sending: those named on its
// command line, replaced by those a later `kitewave FILE...` hands over.
class LaunchFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList files READ files NOTIFY filesChanged)

public:
    // No default constructor: QML would make its own instance with it instead
    // of asking create() for the shared one.
    explicit LaunchFiles(QObject* parent);

    // The one the program uses; needs the application object.
    static LaunchFiles& instance();
    static LaunchFiles* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    const QStringList& files() const { return _files; }

    // The files of the command line, before the interface is built.
    void setInitial(const QStringList& files);
    // Files handed over by another start of the program; none changes nothing.
    void handOver(const QStringList& files);

Q_SIGNALS:
    void filesChanged();
    void handedOver(const QStringList& files);

private:
    QStringList _files;
};

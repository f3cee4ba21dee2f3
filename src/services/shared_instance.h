#pragma once

#include <QCoreApplication>
#include <QJSEngine>

// The one instance of a desktop service that the program and QML share. It is
// made on first use and owned by the application object, so it goes before
// the application does (a tray icon must not outlive it).
template <typename T>
T& sharedInstance() {
    static T* const instance = new T(QCoreApplication::instance());
    return *instance;
}

// The shared instance for a QML singleton's create(): QML must not delete it.
template <typename T>
T* qmlSharedInstance() {
    T* instance = &sharedInstance<T>();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

#pragma once

#include "services/logger.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtGlobal>

// Gives the test process a private HOME and XDG folders under a temporary
// directory, so nothing a test does touches the real user's files or settings.
// Must run before the QCoreApplication and before any QSettings use.
class TestHome {
public:
    TestHome();
    QString path() const { return _dir.path(); }
    QString downloads() const;

private:
    QTemporaryDir _dir;
};

// Captures Logger lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return _lines; }
    bool contains(const QString& fragment) const;

private:
    QStringList _lines;
    Logger::Sink _previous;
};

// A port on 127.0.0.1 that nothing listens on (any connection is refused).
quint16 closedLoopbackPort();

// Resident memory of this process, in bytes (-1 when unknown).
qint64 residentBytes();

// Like QTEST_GUILESS_MAIN, with a private test home.
#define KITEWAVE_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char* argv[]) {                                                             \
        TestHome home;                                                                             \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

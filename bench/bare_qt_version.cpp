// The smallest Qt command-line program: a QCoreApplication that prints a
// version and exits. The start-up reference for kitewave-cli --version.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    std::printf("bare_qt_version %s\n", qPrintable(QCoreApplication::applicationVersion()));
    return 0;
}

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kUsage = u"usage: kitewave-cli --version\n"
                        u"Headless front end of Kitewave.\n";

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kitewave-cli"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));

    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args == QStringList{u"--version"_s}) {
        out << "kitewave-cli " << QCoreApplication::applicationVersion() << '\n';
        return 0;
    }
    QTextStream err(stderr);
    if (args == QStringList{u"--help"_s}) {
        out << QString::fromUtf16(kUsage);
        return 0;
    }
    err << QString::fromUtf16(kUsage);
    return 2;
}

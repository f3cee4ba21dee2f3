// Reads and writes the preferences store from the command line, so that tests
// can check what survives from one run of a program to the next.
//   prefs_probe set KEY string|bool|int VALUE [KEY TYPE VALUE ...]
//   prefs_probe get KEY [KEY ...]   -> one line per key: KEY string=… bool=… int=…
#include "services/preferences_store.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename T>
QString show(const std::optional<T>& value) {
    if (!value) {
        return u"<absent>"_s;
    }
    if constexpr (std::is_same_v<T, QString>) {
        return *value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return *value ? u"true"_s : u"false"_s;
    } else {
        return QString::number(*value);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    PreferencesStore& store = PreferencesStore::instance();
    if (args.value(0) == u"set" && (args.size() - 1) % 3 == 0) {
        for (qsizetype i = 1; i < args.size(); i += 3) {
            const QString& key = args[i];
            const QString& type = args[i + 1];
            const QString& value = args[i + 2];
            bool ok = false;
            if (type == u"string") {
                ok = store.setString(key, value);
            } else if (type == u"bool") {
                ok = store.setBool(key, value == u"true");
            } else if (type == u"int") {
                ok = store.setInt(key, value.toLongLong());
            }
            if (!ok) {
                return 1;
            }
        }
        return 0;
    }
    if (args.value(0) == u"get") {
        for (const QString& key : args.mid(1)) {
            out << key << " string=" << show(store.getString(key))
                << " bool=" << show(store.getBool(key)) << " int=" << show(store.getInt(key))
                << '\n';
        }
        return 0;
    }
    return 2;
}

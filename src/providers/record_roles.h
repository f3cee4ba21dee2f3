#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// For the list models whose rows are records read by role: `value(record,
// role)` gives one role of a record.
namespace record_roles {

// Every role of a record by its name.
template <typename Record, typename Value>
QVariantMap byName(const QHash<int, QByteArray>& names, const Record& record, Value value) {
    QVariantMap map;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        map.insert(QString::fromLatin1(it.value()), value(record, it.key()));
    }
    return map;
}

// The roles from `first` to `last` whose values differ between two records.
template <typename Record, typename Value>
QList<int> differing(int first, int last, const Record& before, const Record& after, Value value) {
    QList<int> roles;
    for (int role = first; role <= last; ++role) {
        if (value(before, role) != value(after, role)) {
            roles.append(role);
        }
    }
    return roles;
}

} // namespace record_roles

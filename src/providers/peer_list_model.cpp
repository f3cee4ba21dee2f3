/*
 * Holds the nearby devices as a flat list model keyed by id, and finds a row by scanning the ids.
 * One role table serves roleNames and the name-keyed maps of get and recordMap. roleValue is the
 * one place that turns a record and a role into a value, used by data, recordMap and the change
 * comparison in store. Each change of the list is wrapped in the matching begin/end row calls or
 * emits dataChanged.
 */
#include "providers/peer_list_model.h"

#include "providers/record_roles.h"

namespace {

const QHash<int, QByteArray>& roleNameTable() {
    using M = PeerListModel;
    // Built once; these names are the keys QML delegates and the get() maps use.
    static const QHash<int, QByteArray> table{
        {M::IdRole, "id"},
        {M::NameRole, "name"},
        {M::IpRole, "ip"},
        {M::PortRole, "port"},
        {M::DeviceTypeRole, "deviceType"},
        {M::ConnectionTypeRole, "connectionType"},
    };
    return table;
}

} // namespace

PeerListModel::PeerListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int PeerListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children in a flat list.
    return parent.isValid() ? 0 : int(_devices.size());
}

QVariant PeerListModel::roleValue(const NearbyDevice& device, int role) {
    switch (role) {
    case IdRole:
        return device.id();
    case NameRole:
        return device.name();
    case IpRole:
        return device.ip();
    case PortRole:
        return device.port();
    case DeviceTypeRole:
        return device.deviceType();
    case ConnectionTypeRole:
        return device.connectionType();
    default:
        return {};
    }
}

QVariant PeerListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes, indexes from other models and out-of-range rows before at() is
    // reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return roleValue(_devices.at(index.row()), role);
}

QHash<int, QByteArray> PeerListModel::roleNames() const {
    return roleNameTable();
}

QVariantMap PeerListModel::recordMap(const NearbyDevice& device) {
    return record_roles::byName(roleNameTable(), device, &PeerListModel::roleValue);
}

QVariantMap PeerListModel::get(int row) const {
    return row >= 0 && row < _devices.size() ? recordMap(_devices.at(row)) : QVariantMap();
}

// store replaces a matching row instead of appending, so ids stay unique and the first match is
// the only one.
qsizetype PeerListModel::_rowOf(const QString& id) const {
    for (qsizetype row = 0; row < _devices.size(); ++row) {
        if (_devices.at(row).id() == id) {
            return row;
        }
    }
    return -1;
}

std::optional<NearbyDevice> PeerListModel::device(const QString& id) const {
    const qsizetype row = _rowOf(id);
    return row < 0 ? std::nullopt : std::optional<NearbyDevice>(_devices.at(row));
}

bool PeerListModel::store(const NearbyDevice& device) {
    const qsizetype row = _rowOf(device.id());
    if (row < 0) {
        const int last = int(_devices.size());
        beginInsertRows({}, last, last);
        _devices.append(device);
        endInsertRows();
        return true;
    }
    // The old record is kept so record_roles::differing can compare it with the new one over
    // IdRole through ConnectionTypeRole.
    const NearbyDevice before = std::exchange(_devices[row], device);
    const QList<int> roles =
        record_roles::differing(IdRole, ConnectionTypeRole, before, device, &roleValue);
    // An identical record emits nothing.
    if (!roles.isEmpty()) {
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed, roles);
    }
    return false;
}

bool PeerListModel::remove(const QString& id) {
    const qsizetype row = _rowOf(id);
    if (row < 0) {
        return false;
    }
    beginRemoveRows({}, int(row), int(row));
    _devices.removeAt(row);
    endRemoveRows();
    return true;
}

QStringList PeerListModel::clear() {
    QStringList ids;
    // Returning early avoids beginRemoveRows with a last row of -1 on an empty list.
    if (_devices.isEmpty()) {
        return ids;
    }
    // The ids are collected in row order before the list is cleared.
    for (const NearbyDevice& device : std::as_const(_devices)) {
        ids.append(device.id());
    }
    beginRemoveRows({}, 0, int(_devices.size()) - 1);
    _devices.clear();
    endRemoveRows();
    return ids;
}

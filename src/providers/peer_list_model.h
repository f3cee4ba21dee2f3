#pragma once

#include "models/device.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

#include <optional>

// The peers as a list for the screens, in the order they were first stored.
// A new peer is inserted as the last row, a changed record tells only the
// roles that differ, a lost peer removes its row.
class PeerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        IpRole,
        PortRole,
        DeviceTypeRole,
        ConnectionTypeRole,
    };
    Q_ENUM(Role)

    explicit PeerListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every role of a record by its name.
    static QVariantMap recordMap(const NearbyDevice& device);
    // The record of `row` as recordMap gives it; empty outside the rows.
    Q_INVOKABLE QVariantMap get(int row) const;

    const QList<NearbyDevice>& devices() const { return _devices; }
    std::optional<NearbyDevice> device(const QString& id) const;

    // Adds the record as the last row, or replaces the row of its id. True
    // when it was new.
    bool store(const NearbyDevice& device);
    // False when no row has this id.
    bool remove(const QString& id);
    // Removes every row; yields the ids that were there, in order.
    QStringList clear();

private:
    static QVariant roleValue(const NearbyDevice& device, int role);
    qsizetype _rowOf(const QString& id) const;

    QList<NearbyDevice> _devices;
};

/*
 * Presents the transfer state's current batch as list rows with named roles, and turns the state's
 * begin and end calls into Qt's insert, reset, remove and data-changed notifications. The row
 * count that views see is the model's own _rows, which only the end calls update, so between a
 * begin and its end the batch may already differ from what views know. Row data is read back from
 * the state by row through batchRecordAt.
 */
#include "providers/transfer_list_model.h"

#include "providers/record_roles.h"
#include "providers/transfer_provider.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QHash<int, QByteArray>& roleNameTable() {
    using M = TransferListModel;
    // Built once on first use and shared by roleNames and recordMap, so map keys always match the
    // QML role names.
    static const QHash<int, QByteArray> table{
        {M::IdRole, "id"},
        {M::FileNameRole, "fileName"},
        {M::FileSizeRole, "fileSize"},
        {M::TransferredBytesRole, "transferredBytes"},
        {M::ProgressRole, "progress"},
        {M::SpeedRole, "speed"},
        {M::FormattedSpeedRole, "formattedSpeed"},
        {M::StatusRole, "status"},
        {M::IsIncomingRole, "isIncoming"},
        {M::ErrorMessageRole, "errorMessage"},
        {M::SavedPathRole, "savedPath"},
        {M::FilePathRole, "filePath"},
    };
    return table;
}

} // namespace

TransferListModel::TransferListModel(const TransferProvider& batch, QObject* parent)
    : QAbstractListModel(parent)
    , _batch(batch) {}

int TransferListModel::rowCount(const QModelIndex& parent) const {
    // Only rows already announced count, and a child index has none.
    return parent.isValid() ? 0 : _rows;
}

QVariant TransferListModel::roleValue(const FileTransfer& record, int role) {
    switch (role) {
    case IdRole:
        return record.id();
    case FileNameRole:
        return record.fileName();
    case FileSizeRole:
        return record.fileSize();
    case TransferredBytesRole:
        return record.transferredBytes();
    case ProgressRole:
        return record.progress();
    case SpeedRole:
        return record.speed();
    case FormattedSpeedRole:
        return record.formattedSpeed();
    case StatusRole:
        // The enum's text loses its "TransferStatus." prefix, leaving plain names such as
        // inProgress.
        return toString(record.status()).remove(u"TransferStatus."_s);
    case IsIncomingRole:
        return record.isIncoming();
    case ErrorMessageRole:
        // A missing text becomes an empty string, so QML never gets an undefined value for these
        // three roles.
        return record.errorMessage().value_or(QString());
    case SavedPathRole:
        return record.savedPath().value_or(QString());
    case FilePathRole:
        return record.filePath().value_or(QString());
    default:
        return {};
    }
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const {
    // Child indexes and rows beyond the announced count give an invalid value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return roleValue(_batch.batchRecordAt(index.row()), role);
}

QHash<int, QByteArray> TransferListModel::roleNames() const {
    return roleNameTable();
}

QVariantMap TransferListModel::recordMap(const FileTransfer& record) {
    return record_roles::byName(roleNameTable(), record, &TransferListModel::roleValue);
}

void TransferListModel::beginAdd(int count, bool replacing) {
    // A replacement resets only when rows exist: 3 rows replaced by 2 files is a reset, while 0
    // rows with count 2 is an insert of rows 0 to 1.
    _resetting = replacing && _rows > 0;
    if (_resetting) {
        beginResetModel();
    } else if (count > 0) {
        beginInsertRows({}, _rows, _rows + count - 1);
    }
}

void TransferListModel::endAdd() {
    // The new row count comes from the batch, which must have grown by exactly the count given to
    // beginAdd for the insert to match.
    const int before = std::exchange(_rows, _batch.batchCount());
    if (_resetting) {
        _resetting = false;
        endResetModel();
    } else if (_rows > before) {
        endInsertRows();
    }
}

void TransferListModel::beginRemoveAll() {
    // With no rows, no removal is begun, and endRemoveAll ends none.
    if (_rows > 0) {
        beginRemoveRows({}, 0, _rows - 1);
    }
}

void TransferListModel::endRemoveAll() {
    if (std::exchange(_rows, 0) > 0) {
        endRemoveRows();
    }
}

void TransferListModel::rowReplaced(int row, const FileTransfer& before,
                                    const FileTransfer& after) {
    // A row not yet announced is skipped, since views will read it fresh once it is inserted.
    if (row >= _rows) {
        return;
    }
    // Every role is compared, so dataChanged names only the roles that moved and is not emitted at
    // all for an identical record.
    const QList<int> roles =
        record_roles::differing(IdRole, FilePathRole, before, after, &roleValue);
    if (!roles.isEmpty()) {
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, roles);
    }
}

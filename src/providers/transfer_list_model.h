#pragma once

#include "models/transfer.h"

#include <QAbstractListModel>
#include <QVariantMap>

class TransferProvider;

// The records of the current batch as a list for the screens, read from the
// transfer state, which tells the model of every change: a progress report
// changes the roles that differ on the rows of that record, files joining the
// batch are inserted at its end, a new batch replaces every row (a reset) and
// closing the session removes them.
class TransferListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        FileSizeRole,
        TransferredBytesRole,
        ProgressRole,
        SpeedRole,
        FormattedSpeedRole,
        // "pending", "inProgress", "paused", "completed", "failed", "cancelled"
        StatusRole,
        IsIncomingRole,
        // The texts below are empty when there is none.
        ErrorMessageRole,
        SavedPathRole,
        FilePathRole,
    };
    Q_ENUM(Role)

    explicit TransferListModel(const TransferProvider& batch, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QVariant roleValue(const FileTransfer& record, int role);
    // Every role of a record by its name.
    static QVariantMap recordMap(const FileTransfer& record);

    // Told by the transfer state, which changes its batch between each begin
    // and end. Adding `count` rows: at the end of the batch, or, when
    // `replacing` and there are rows, as a new batch in place of them.
    void beginAdd(int count, bool replacing);
    void endAdd();
    void beginRemoveAll();
    void endRemoveAll();
    // The record shown on `row` was replaced.
    void rowReplaced(int row, const FileTransfer& before, const FileTransfer& after);

private:
    const TransferProvider& _batch;
    // The rows the views know of; the batch may be ahead between begin and end.
    int _rows = 0;
    bool _resetting = false;
};

/*
 * Lists the download folder's files as a filterable list model. reload() fetches items through
 * LocalStorageService, and prepare() keeps only files, lower-cases their names and sums their
 * sizes on a worker. The result replaces the listing on the event loop. _shown holds indexes into
 * _listing.files for the rows matching the query, so filtering never copies items. A generation
 * counter lets only the newest reload apply its result.
 */
#include "providers/qml/qml_received_files_model.h"

#include "models/file_text.h"
#include "providers/record_roles.h"
#include "services/local_storage_service.h"
#include "services/tied_task.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

// Unknown roles give an invalid QVariant. itemAt reuses this function through
// record_roles::byName.
QVariant roleValue(const LocalItem& item, int role) {
    switch (role) {
    case QmlReceivedFilesModel::PathRole:
        return item.path;
    case QmlReceivedFilesModel::NameRole:
        return item.name;
    case QmlReceivedFilesModel::SizeRole:
        return item.size;
    case QmlReceivedFilesModel::ModifiedRole:
        return item.modified;
    case QmlReceivedFilesModel::ExtensionRole:
        return item.extension;
    case QmlReceivedFilesModel::FormattedSizeRole:
        return item.formattedSize();
    case QmlReceivedFilesModel::IsImageRole:
        return item.isImage();
    case QmlReceivedFilesModel::IsVideoRole:
        return item.isVideo();
    case QmlReceivedFilesModel::IsAudioRole:
        return item.isAudio();
    case QmlReceivedFilesModel::IsDocumentRole:
        return item.isDocument();
    default:
        return {};
    }
}

QCoro::Task<QmlReceivedFilesModel::Listing> listOffLoop() {
    const QList<LocalItem> entries = co_await LocalStorageService::getItems();
    // prepare runs on a worker thread with its own copy of the entries.
    co_return co_await QtConcurrent::run(&QmlReceivedFilesModel::prepare, entries);
}

QCoro::Task<QVariant> deleteOffLoop(QString path) {
    const QString error = co_await QtConcurrent::run(&QmlReceivedFilesModel::deleteFile, path);
    co_return error;
}

} // namespace

// lowerNames runs parallel to files, index for index, so _matching tests the query against names
// lower-cased once. Directories are skipped and add nothing to totalSize or hasDocument.
QmlReceivedFilesModel::Listing QmlReceivedFilesModel::prepare(const QList<LocalItem>& entries) {
    Listing listing;
    listing.files.reserve(entries.size());
    listing.lowerNames.reserve(entries.size());
    for (const LocalItem& item : entries) {
        if (item.isDirectory) {
            continue;
        }
        listing.files.append(item);
        listing.lowerNames.append(item.name.toLower());
        listing.totalSize += item.size;
        listing.hasDocument = listing.hasDocument || item.isDocument();
    }
    return listing;
}

QString QmlReceivedFilesModel::deleteFile(const QString& path) {
    QFile file(path);
    // An empty string means success. The caller gets an error text only when something still
    // exists at the path.
    if (file.remove()) {
        return {};
    }
    // Nothing left at the path (a dangling link is still something).
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    return file.errorString();
}

QmlReceivedFilesModel::QmlReceivedFilesModel(QObject* parent)
    : QAbstractListModel(parent) {}

int QmlReceivedFilesModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent gets no rows.
    return parent.isValid() ? 0 : count();
}

QVariant QmlReceivedFilesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= _shown.size()) {
        return {};
    }
    // The view's row goes through _shown to its index in _listing.files.
    return roleValue(_listing.files.at(_shown.at(index.row())), role);
}

QHash<int, QByteArray> QmlReceivedFilesModel::roleNames() const {
    return {
        {PathRole, "path"},           {NameRole, "name"},
        {SizeRole, "size"},           {ModifiedRole, "modified"},
        {ExtensionRole, "extension"}, {FormattedSizeRole, "formattedSize"},
        {IsImageRole, "isImage"},     {IsVideoRole, "isVideo"},
        {IsAudioRole, "isAudio"},     {IsDocumentRole, "isDocument"},
    };
}

void QmlReceivedFilesModel::setQuery(const QString& query) {
    const QString trimmed = query.trimmed();
    // The query is trimmed before the comparison, so " pdf " after "pdf" changes nothing and emits
    // nothing.
    if (trimmed == _query) {
        return;
    }
    _query = trimmed;
    Q_EMIT queryChanged();
    _applyFilter();
}

QString QmlReceivedFilesModel::formattedTotalSize() const {
    return FileText::formatFileSize(_listing.totalSize);
}

void QmlReceivedFilesModel::reload() {
    // Each reload takes a new generation, so a load started earlier finds its number outdated and
    // drops its result. loadingChanged fires only on the step from false to true, so overlapping
    // reloads keep loading true until the last one lands.
    const quint64 generation = ++_generation;
    if (!_loading) {
        _loading = true;
        Q_EMIT loadingChanged();
    }
    startTied(this, _load(generation));
}

QCoro::Task<> QmlReceivedFilesModel::_load(quint64 generation) {
    // The awaited listing is bound to this model's lifetime through a QPointer.
    Listing listing = co_await whileAlive(QPointer<QObject>(this), listOffLoop());
    if (generation != _generation) {
        co_return;
    }
    _setListing(std::move(listing));
    _loading = false;
    Q_EMIT loadingChanged();
}

void QmlReceivedFilesModel::_setListing(Listing listing) {
    beginResetModel();
    _listing = std::move(listing);
    // The current query is applied to the new listing inside the reset, so the filter survives a
    // reload.
    _shown = _matching();
    endResetModel();
    // Both signals fire on every new listing, even when the numbers stay the same.
    Q_EMIT totalsChanged();
    Q_EMIT countChanged();
}

QList<qsizetype> QmlReceivedFilesModel::_matching() const {
    QList<qsizetype> rows;
    rows.reserve(_listing.files.size());
    const QString needle = _query.toLower();
    for (qsizetype i = 0; i < _listing.lowerNames.size(); ++i) {
        if (needle.isEmpty() || _listing.lowerNames.at(i).contains(needle)) {
            rows.append(i);
        }
    }
    return rows;
}

void QmlReceivedFilesModel::_applyFilter() {
    QList<qsizetype> rows = _matching();
    // Equal row lists mean no reset, so typing that keeps the same matches leaves the view
    // untouched.
    if (rows == _shown) {
        return;
    }
    // countChanged fires only when the number of rows changes. For example, moving from 3 matches
    // to a different 3 resets the model without it.
    const bool countChanges = rows.size() != _shown.size();
    beginResetModel();
    _shown = std::move(rows);
    endResetModel();
    if (countChanges) {
        Q_EMIT countChanged();
    }
}

QVariantMap QmlReceivedFilesModel::itemAt(int row) const {
    // Rows outside the shown range yield an empty map.
    if (row < 0 || row >= _shown.size()) {
        return {};
    }
    return record_roles::byName(roleNames(), _listing.files.at(_shown.at(row)), roleValue);
}

QCoro::QmlTask QmlReceivedFilesModel::remove(const QString& path) {
    // The file is deleted on a worker, and the task yields the error text, or "" on success. The
    // listing is not reloaded here.
    return deleteOffLoop(path);
}

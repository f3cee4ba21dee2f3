#pragma once

#include "models/local_item.h"

#include <QAbstractListModel>
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The files of the download folder for the received files screen, as the QML
// type ReceivedFilesModel: every entry that is not a folder, newest first,
// narrowed by `query`. Rows carry the item map of the screens ({path, name,
// size, modified, extension, formattedSize, isImage, isVideo, isAudio,
// isDocument}) as roles. The totals and hasDocument describe all the files,
// whatever the query.
//
// The folder is listed and files are deleted on worker threads; the event
// loop only takes the finished results.
class QmlReceivedFilesModel : public QAbstractListModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(ReceivedFilesModel)

    // Stored trimmed; a row is shown when its lower-cased name contains the
    // lower-cased query.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // A listing is under way (true from reload() until its result is in).
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalsChanged)
    Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY totalsChanged)
    // "1.2 MB" inside left-to-right isolation marks.
    Q_PROPERTY(QString formattedTotalSize READ formattedTotalSize NOTIFY totalsChanged)
    // Some file, shown or not, is a document (LocalItem::isDocument).
    Q_PROPERTY(bool hasDocument READ hasDocument NOTIFY totalsChanged)
    // Rows shown.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        NameRole,
        SizeRole,
        ModifiedRole,
        ExtensionRole,
        FormattedSizeRole,
        IsImageRole,
        IsVideoRole,
        IsAudioRole,
        IsDocumentRole,
    };
    Q_ENUM(Role)

    // What one listing keeps: the files and their lower-cased names.
    struct Listing {
        QList<LocalItem> files;
        QStringList lowerNames;
        qint64 totalSize = 0;
        bool hasDocument = false;
    };
    // The files of a folder's entries with their totals; runs on a worker.
    static Listing prepare(const QList<LocalItem>& entries);
    // Deletes one file: "" when it is gone (also when it was gone already),
    // otherwise the system's reason. Runs on the calling thread.
    static QString deleteFile(const QString& path);

    explicit QmlReceivedFilesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString query() const { return _query; }
    void setQuery(const QString& query);
    bool loading() const { return _loading; }
    int totalCount() const { return static_cast<int>(_listing.files.size()); }
    qint64 totalSize() const { return _listing.totalSize; }
    QString formattedTotalSize() const;
    bool hasDocument() const { return _listing.hasDocument; }
    int count() const { return static_cast<int>(_shown.size()); }

    // Lists the download folder again; a listing still under way is
    // superseded (its result is dropped).
    Q_INVOKABLE void reload();
    // The item map of a shown row; an empty map outside the rows.
    Q_INVOKABLE QVariantMap itemAt(int row) const;
    // Yields "" once the file is deleted off the event loop (a file already
    // gone counts as deleted), or the reason it could not be. The rows stay
    // as they are: list again with reload().
    Q_INVOKABLE QCoro::QmlTask remove(const QString& path);

Q_SIGNALS:
    void queryChanged();
    void loadingChanged();
    void totalsChanged();
    void countChanged();

private:
    QCoro::Task<> _load(quint64 generation);
    void _setListing(Listing listing);
    // The rows of the listing that match the query.
    QList<qsizetype> _matching() const;
    void _applyFilter();

    QString _query;
    bool _loading = false;
    quint64 _generation = 0;
    Listing _listing;
    // Indexes into _listing.files of the rows shown.
    QList<qsizetype> _shown;
};

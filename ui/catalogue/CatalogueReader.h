#pragma once

#include "ui/catalogue/CatalogueAccess.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CatalogueSource;
class DriveWorker;
class ReplyBox;

// A catalogue read and written on a thread of its own (a worker named for the catalogue, which keeps the
// calls in order) through its own connection, opened there on first use: this computer's catalogue, or
// whichever other source the opener makes. A search waiting behind a newer one is dropped before it begins.
class CatalogueReader : public QObject, public CatalogueAccess {
    Q_OBJECT
public:
    /// Makes the source on the worker's thread, which alone uses it.
    using Opener = std::function<std::shared_ptr<CatalogueSource>()>;
    /// The local catalogue in the file at path (catalogueFileName in the data folder).
    static Opener localCatalogue(const QString& path);

    explicit CatalogueReader(Opener open, QObject* parent = nullptr);
    ~CatalogueReader() override;

    void search(const QString& query, FoundColumn sortBy, Qt::SortOrder order,
                std::function<void(CatalogueAnswer<CatalogueFound>)> done) override;
    void diskettes(qint64 offset, int count, std::function<void(CatalogueAnswer<DisketteStretch>)> done) override;
    void diskette(qint64 disketteId, std::function<void(CatalogueAnswer<DisketteRecord>)> done) override;
    void setNote(qint64 disketteId, const QString& note, std::function<void(CatalogueAnswer<bool>)> done) override;
    void remove(qint64 disketteId, std::function<void(CatalogueAnswer<bool>)> done) override;
    void exportCsv(const QString& path, std::function<void(CatalogueAnswer<bool>)> done) override;

    void settle(int ms) override;

private:
    struct Reader;
    template <typename T>
    void ask(std::function<CatalogueAnswer<T>(CatalogueSource&)> work, std::function<void(CatalogueAnswer<T>)> done,
             int slot);

    std::shared_ptr<Reader> m_reader; // touched only on the worker's thread
    std::shared_ptr<ReplyBox> m_replies;
    std::unique_ptr<DriveWorker> m_worker;
};

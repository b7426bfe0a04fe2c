/*
 * Says why the local catalogue failed, and exports a catalogue to a CSV file, returning the reason
 * for a failure or an empty string.
 */
#include "catalogue/CatalogueSource.h"

#include <QSaveFile>

QString LocalCatalogueSource::lastError() const
{
    // A catalogue that never opened says why in its opening.
    if (!m_catalogue.isOpen() && !m_catalogue.opening().problem.isEmpty())
        return m_catalogue.opening().problem;
    return m_catalogue.lastError();
}

QString exportCsvFile(const CatalogueSource& catalogue, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!catalogue.exportCsv(file)) {
        const QString why = file.error() != QFileDevice::NoError || catalogue.lastError().isEmpty()
                                ? file.errorString()
                                : catalogue.lastError();
        // QSaveFile writes to a temporary file until commit, so an export given up here leaves an
        // earlier file at path untouched.
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

#include "catalogue/CatalogueSource.h"

QString LocalCatalogueSource::lastError() const
{
    // A catalogue that never opened says why in its opening.
    if (!m_catalogue.isOpen() && !m_catalogue.opening().problem.isEmpty())
        return m_catalogue.opening().problem;
    return m_catalogue.lastError();
}

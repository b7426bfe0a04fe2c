#pragma once

#include <QObject>

// The child of root with that object name; ends the test run when there is none, since every
// later step would only fail more obscurely.
template <typename T> T* namedChild(const QObject* root, const char* name)
{
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

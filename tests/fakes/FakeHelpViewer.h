#pragma once

#include "platform/HelpViewer.h"

#include <QStringList>

// Records the files it is asked to open; answers with `succeed`.
class FakeHelpViewer : public HelpViewer {
public:
    bool open(const QString& path, QWidget* parent) override
    {
        opened.append(path);
        parents.append(parent);
        return succeed;
    }
    QStringList opened;
    QList<QWidget*> parents;
    bool succeed = true;
};

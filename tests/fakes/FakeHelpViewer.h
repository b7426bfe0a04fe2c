#pragma once

#include "platform/HelpViewer.h"

#include <QStringList>

// Records the files it is asked to open; answers with `succeed`.
class FakeHelpViewer : public HelpViewer {
public:
    bool open(const QString& path) override
    {
        opened.append(path);
        return succeed;
    }
    QStringList opened;
    bool succeed = true;
};

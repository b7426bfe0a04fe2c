#pragma once

#include "platform/MessageBoxes.h"

#include <QList>

// Records every message box instead of showing it; questions get `answer`.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
        bool about;
        bool question = false;
    };
    void message(QWidget*, const QString& text, const QString& title, Icon icon) override
    {
        shown.append({text, title, icon, false});
    }
    bool question(QWidget*, const QString& text, const QString& title) override
    {
        shown.append({text, title, Icon::None, false, true});
        return answer;
    }
    void about(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({text, title, Icon::None, true});
    }
    QList<Shown> shown;
    bool answer = true; // what every question is answered: Yes
};

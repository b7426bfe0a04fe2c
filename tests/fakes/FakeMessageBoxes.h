#pragma once

#include "platform/MessageBoxes.h"

#include <QList>
#include <QStringList>

// Records every message box instead of showing it.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
        bool about;
    };
    void message(QWidget*, const QString& text, const QString& title, Icon icon) override
    {
        shown.append({text, title, icon, false});
    }
    bool question(QWidget*, const QString& text, const QString&) override
    {
        questions.append(text);
        return answer;
    }
    void about(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({text, title, Icon::None, true});
    }
    QList<Shown> shown;
    QStringList questions; // the questions asked
    bool answer = true;    // what every question is answered
};

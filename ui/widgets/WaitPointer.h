#pragma once

#include <QGuiApplication>

// The hourglass for as long as the object lives; every way out of the scope sets the default pointer back.
class WaitPointer {
public:
    WaitPointer() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitPointer() { release(); }
    WaitPointer(const WaitPointer&) = delete;
    WaitPointer& operator=(const WaitPointer&) = delete;
    /// Back to the default pointer early, before a message box for instance.
    void release()
    {
        if (m_active) {
            m_active = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_active = true;
};

/// The ordinary pointer now, whatever long work set the hourglass: a message or a refusal needs it.
inline void showDefaultPointer()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

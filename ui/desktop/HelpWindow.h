#pragma once

#include <QDialog>

class QPlainTextEdit;

// The program's own help window: the help file's text in a read-only view, and a Close button; Esc closes
// it too. It does not block the main window, so the help can stay open while the user works.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Shows text (a help file's, as readHelpText gives it) and brings the window to the front.
    void showText(const QString& text);
    /// The text shown.
    QString text() const;

    /// The face the help is shown in: the theme's fixed font when its characters are all of one width,
    /// else a fixed-pitch face at the same size.
    static QFont fixedPitchFont(const QFont& themeFixed);

private:
    QPlainTextEdit* txtHelp;
};

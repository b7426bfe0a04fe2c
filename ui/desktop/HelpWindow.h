#pragma once

#include <QDialog>

#include <optional>

class QPlainTextEdit;

// The program's own help window: the help file's text in a read-only view, and a Close button; Esc closes
// it too. It does not block the main window, so the help can stay open while the user works.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    /// Shows the text of the file at path and brings the window to the front; false, showing nothing,
    /// when the file cannot be read.
    bool showFile(const QString& path);
    /// The text shown.
    QString text() const;

    /// A help file's text: UTF-8, or Latin-1 when it is not valid UTF-8, with its line ends made plain;
    /// nothing when the file cannot be read.
    static std::optional<QString> readText(const QString& path);
    /// The face the help is shown in: the theme's fixed font when its characters are all of one width,
    /// else a fixed-pitch face at the same size.
    static QFont fixedPitchFont(const QFont& themeFixed);

private:
    QPlainTextEdit* txtHelp;
};

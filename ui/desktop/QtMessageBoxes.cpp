/*
 * Each call builds a QMessageBox on the stack and blocks in exec() until the user answers.
 */
#include "ui/desktop/QtMessageBoxes.h"

#include <QMessageBox>

void QtMessageBoxes::message(QWidget* parent, const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(icon == Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon, title, text, QMessageBox::Ok,
                    parent);
    // Left to itself, Qt would guess the format and could render text that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtMessageBoxes::question(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // Enter pressed without thought means No, and so does Esc.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtMessageBoxes::about(QWidget* parent, const QString& title, const QString& text)
{
    QString shown = text;
    // Line ends become single newlines before the box lays out the text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, title, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(QPixmap(QStringLiteral(":/icons/diskette.xpm")));
    box.exec();
}

#include "ui/desktop/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// Enough for the help file's lines as written, in the fixed-width face its columns are laid out for.
constexpr int textColumns = 84;
constexpr int textRows = 42;

} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("KVT Lablix Help"));
    setModal(false);

    txtHelp = new QPlainTextEdit(this);
    txtHelp->setObjectName(QStringLiteral("txtHelp"));
    txtHelp->setReadOnly(true);
    // Read-only but still a text: the user may select and copy from it with the keyboard.
    txtHelp->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    txtHelp->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtHelp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtHelp);
    layout->addWidget(buttons);

    const QFontMetrics metrics(txtHelp->font());
    QSize wanted(metrics.horizontalAdvance(QLatin1Char('M')) * textColumns, metrics.lineSpacing() * textRows);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted);
}

bool HelpWindow::showFile(const QString& path)
{
    const std::optional<QString> text = readText(path);
    if (!text)
        return false;
    txtHelp->setPlainText(*text);
    txtHelp->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
    txtHelp->setFocus();
    return true;
}

QString HelpWindow::text() const
{
    return txtHelp->toPlainText();
}

std::optional<QString> HelpWindow::readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

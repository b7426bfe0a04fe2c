#include "ui/desktop/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Enough for the help file's lines as written, in the fixed-width face its columns are laid out for.
constexpr int textColumns = 84;
constexpr int textRows = 42;

bool isFixedPitch(const QFont& font)
{
    // What the font database matched, not what was asked for: a family name alone promises nothing.
    const QFontInfo matched(font);
    if (!matched.fixedPitch())
        return false;
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('M'));
}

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
    // The help file's columns line up only in a fixed-pitch face. A theme's style sheet would override a
    // font set on the widget, so the face is pinned in the widget's own sheet, which comes before the
    // application's.
    const QFont fixed = fixedPitchFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtHelp->setFont(fixed);
    txtHelp->setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: \"%1\"; font-size: %2pt; }")
                               .arg(QFontInfo(fixed).family())
                               .arg(QFontInfo(fixed).pointSizeF()));
    txtHelp->setAccessibleName(windowTitle());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtHelp);
    layout->addWidget(buttons);

    txtHelp->ensurePolished();
    const QFontMetrics metrics(txtHelp->font());
    QSize wanted(metrics.horizontalAdvance(QLatin1Char('M')) * textColumns, metrics.lineSpacing() * textRows);
    // The columns are the text's; around them come the view's frame, its margin and scroll bar, and the
    // window's own margins and button row.
    const int aside = 2 * (txtHelp->frameWidth() + qCeil(txtHelp->document()->documentMargin())) +
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, txtHelp);
    const QMargins margins = layout->contentsMargins();
    wanted += QSize(aside + margins.left() + margins.right(),
                    aside + margins.top() + margins.bottom() + layout->spacing() + buttons->sizeHint().height());
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted);
}

QFont HelpWindow::fixedPitchFont(const QFont& themeFixed)
{
    if (isFixedPitch(themeFixed))
        return themeFixed;
    // A theme whose fixed font is proportional, or one without a fixed font at all: the desktop's
    // monospace face at the theme's size, or else the first fixed-pitch family installed.
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (themeFixed.pointSizeF() > 0)
        font.setPointSizeF(themeFixed.pointSizeF());
    if (isFixedPitch(font))
        return font;
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families)
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family)) {
            font.setFamily(family);
            if (isFixedPitch(font))
                return font;
        }
    return font;
}

void HelpWindow::showText(const QString& text)
{
    txtHelp->setPlainText(text);
    txtHelp->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
    txtHelp->setFocus();
}

QString HelpWindow::text() const
{
    return txtHelp->toPlainText();
}

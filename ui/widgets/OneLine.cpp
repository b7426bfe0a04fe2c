/*
 * Builds the result in one pass over the text, so "a\r\nb\tc" becomes "a bc".
 */
#include "ui/widgets/OneLine.h"

QString oneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // Skipping the LF here makes the pair yield one space instead of two.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line += QLatin1Char(' ');
        } else if (c == QLatin1Char('\n')) {
            line += QLatin1Char(' ');
        } else if (c.category() != QChar::Other_Control) {
            line += c;
        }
    }
    return line;
}

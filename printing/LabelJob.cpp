#include "printing/LabelJob.h"

#include "descriptions/StoreFileName.h"
#include "platform/FileSystem.h"
#include "printing/LabelSurface.h"

#include <QTime>

namespace {

constexpr double boxSide = 3.5;         // the diskette label's outline, inches
constexpr double topLeftInset = 0.0625; // where the title starts, and where a continued listing starts
constexpr int titlePointSize = 10;

const QString space = QStringLiteral(" ");
const QString twoSpaces = QStringLiteral("  ");
const QString descriptionIndent = QStringLiteral("     ");

bool isWhiteOrComma(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',');
}

QString dateText(const QDateTime& dateTime, const QLocale& locale, const QString& timeFormat)
{
    if (!dateTime.isValid())
        return QString();
    const QString date = locale.toString(dateTime.date(), QLocale::ShortFormat);
    const QTime time = dateTime.time();
    // Compared to the second, as printed: a time that would read as midnight is left out.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return date;
    return date + space + locale.toString(time, timeFormat);
}

} // namespace

QString groupedNumberText(qint64 number, const QLocale& locale)
{
    const quint64 magnitude = number < 0 ? 0 - static_cast<quint64>(number) : static_cast<quint64>(number);
    const QString digits = QString::number(magnitude);
    const QString separator = locale.groupSeparator();
    QString text;
    text.reserve(digits.size() + digits.size() / 3 * separator.size() + 1);
    if (number < 0)
        text += locale.negativeSign();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits.at(i);
    }
    return text;
}

QString freeSpaceText(qint64 bytes, const QLocale& locale)
{
    return groupedNumberText(bytes, locale) + QStringLiteral(" bytes free");
}

QString sizeText(qint64 bytes, const QLocale& locale)
{
    return groupedNumberText(bytes, locale);
}

QString timeFormatWithoutZone(const QString& format)
{
    QString text;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            text += c;
            continue;
        }
        if (quoted || c != QLatin1Char('t')) {
            text += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        // A zone in brackets, "(t)" or "[t]", leaves its brackets empty: drop them too.
        if (!text.isEmpty() && i + 1 < format.size()) {
            const QChar open = text.back();
            const QChar close = format.at(i + 1);
            if ((open == QLatin1Char('(') && close == QLatin1Char(')')) ||
                (open == QLatin1Char('[') && close == QLatin1Char(']'))) {
                text.chop(1);
                ++i;
            }
        }
        // A zone between two blanks would leave two.
        if (!text.isEmpty() && text.back().isSpace() && i + 1 < format.size() && format.at(i + 1).isSpace())
            ++i;
    }
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteOrComma(text.at(begin)))
        ++begin;
    while (end > begin && isWhiteOrComma(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString generalDateText(const QDateTime& dateTime, const QLocale& locale)
{
    return dateText(dateTime, locale, timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QString labelJobName(const QString& title, const QString& folderText)
{
    const QString label = title.trimmed().isEmpty() ? folderText.trimmed() : title.trimmed();
    return label.isEmpty() ? QStringLiteral("KVT Lablix label") : QStringLiteral("KVT Lablix label \u2013 ") + label;
}

QString labelNotReadText(const QString& designation)
{
    return QStringLiteral("The label was not printed: ") + designation + QStringLiteral(" could not be read.");
}

LabelLineMaker::LabelLineMaker(const LabelInput& input, const QLocale& locale)
    : m_locale(locale), m_timeFormat(timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat))),
      m_listingSize(input.listingSize), m_noDesc(input.noDesc)
{
    m_lines.reserve(2 + 2 * input.printList.size());
    // A failed free-space query reads as nothing free, not as a failed job.
    m_lines.append(
        {space + input.title + twoSpaces + freeSpaceText(input.freeBytes.value_or(0), locale), titlePointSize});
    m_lines.append({QString(), input.listingSize});
}

void LabelLineMaker::addFile(const QString& shownName, qint64 size, const QDateTime& modified,
                             const std::optional<QString>& description)
{
    m_lines.append({space + shownName + twoSpaces + sizeText(size, m_locale) + twoSpaces +
                        dateText(modified, m_locale, m_timeFormat),
                    m_listingSize});
    if (!m_noDesc && description && !description->isEmpty())
        m_lines.append({descriptionIndent + *description, m_listingSize, true});
}

LabelReading labelLines(const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
                        const QLocale& locale)
{
    LabelLineMaker maker(input, locale);
    const QString folderPrefix =
        input.folderPath.endsWith(QLatin1Char('/')) ? input.folderPath : input.folderPath + QLatin1Char('/');
    const bool shownGiven = input.shownList.size() == input.printList.size();
    for (qsizetype i = 0; i < input.printList.size(); ++i) {
        const QString& name = input.printList.at(i);
        const QString& shown = shownGiven ? input.shownList.at(i) : name;
        if (isStoreFileName(shown))
            continue;
        const FileFacts facts = files.fileFacts(folderPrefix + name);
        // A file removed since the folder was entered is simply no longer on the diskette: the label shows
        // the rest. One the drive failed to answer for may still be there, so the label would be wrong.
        if (facts.couldNotBeRead())
            return LabelReading::unreadable(name, facts.readError);
        if (!facts)
            continue;
        maker.addFile(shown, facts->first, facts->second, lookup ? lookup(name) : std::nullopt);
    }
    return maker.lines();
}

bool drawLabelLines(LabelSurface& page, const QString& fontFamily, const QList<LabelLine>& lines)
{
    page.drawLine(QPointF(0, 0), QPointF(boxSide, 0));
    page.drawLine(QPointF(boxSide, 0), QPointF(boxSide, boxSide));
    page.drawLine(QPointF(boxSide, boxSide), QPointF(0, boxSide));
    page.drawLine(QPointF(0, boxSide), QPointF(0, 0));

    QPointF position(topLeftInset, topLeftInset);
    int pointSize = 0;
    for (const LabelLine& line : lines) {
        if (line.pointSize != pointSize) {
            pointSize = line.pointSize;
            page.setFont(fontFamily, pointSize);
        }
        const double height = page.lineHeight();
        // A line that would run past the printable area goes on a new page, unless it already heads one.
        if (position.y() > topLeftInset && position.y() + height > page.printableHeight()) {
            if (!page.newPage())
                return false;
            position.setY(topLeftInset);
        }
        page.drawText(position, line.text);
        position = QPointF(0, position.y() + height);
    }
    return true;
}

bool drawLabel(LabelSurface& page, const LabelInput& input, FileSystem& files, const DescriptionLookup& lookup,
               const QLocale& locale)
{
    // Everything is read before the first stroke: a file that could not be read then stops the job with
    // nothing drawn, since a printer cannot always take back a page already begun.
    const auto lines = labelLines(input, files, lookup, locale);
    if (!lines)
        return false;
    return drawLabelLines(page, input.fontFamily, *lines);
}

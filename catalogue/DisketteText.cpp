/*
 * Turns a diskette's identity, its summary or a search's counts into one line of English for
 * display. Each function works from its arguments alone and keeps no state; the insert message
 * takes its labels from labelsText, so both word them alike.
 */
#include "catalogue/DisketteText.h"

#include "printing/LabelJob.h"

#include <QStringList>

QString labelsText(const DisketteIdentity& identity)
{
    const QString boot = identity.bootLabel.trimmed();
    const QString volume = identity.volumeLabel.trimmed();
    // When the two differ only in letter case the volume label's spelling is kept: "Games" and
    // "GAMES" give "GAMES". With both blank, the empty boot label is returned.
    if (boot.isEmpty() || boot.compare(volume, Qt::CaseInsensitive) == 0)
        return volume.isEmpty() ? boot : volume;
    if (volume.isEmpty())
        return boot;
    return boot + QStringLiteral(" / ") + volume;
}

QString serialText(const DisketteIdentity& identity)
{
    return identity.hasSerial() ? identity.serial : QStringLiteral("no serial");
}

QString foundCountText(const SearchResult& result, const QLocale& locale)
{
    QString text = groupedNumberText(result.fileCount, locale) +
                   (result.fileCount == 1 ? QStringLiteral(" file on ") : QStringLiteral(" files on ")) +
                   groupedNumberText(result.disketteCount, locale) +
                   (result.disketteCount == 1 ? QStringLiteral(" diskette") : QStringLiteral(" diskettes"));
    // fileCount can exceed the rows held: 1,234 found with 500 rows adds ", the first 500 shown".
    if (result.fileCount > result.rows.size())
        text +=
            QStringLiteral(", the first ") + groupedNumberText(result.rows.size(), locale) + QStringLiteral(" shown");
    return text;
}

QString insertDisketteText(const DisketteSummary& diskette)
{
    QStringList facts;
    const QString labels = labelsText(diskette.identity);
    if (!labels.isEmpty())
        facts.append((labels.contains(QLatin1Char('/')) ? QStringLiteral("labels ") : QStringLiteral("label ")) +
                     labels);
    // Added in either case, so the parentheses are never empty.
    facts.append(diskette.identity.hasSerial() ? QStringLiteral("serial ") + diskette.identity.serial
                                               : QStringLiteral("no serial"));
    // Line breaks in the note become single spaces, keeping the message on one line.
    const QString note = diskette.note.simplified();
    if (!note.isEmpty())
        facts.append(note);
    const QString title = diskette.title.isEmpty() ? labels : diskette.title;
    return QStringLiteral("Insert the diskette \"") + title + QStringLiteral("\" (") +
           facts.join(QStringLiteral(", ")) + QStringLiteral(").");
}

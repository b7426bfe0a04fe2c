/*
 * Picks positions in the drive list for the selector, with -1 for no drive, and compares or merges
 * two reads of that list. Drives are matched by exact letter, and where a re-read is involved the
 * root must match too.
 */
#include "descriptions/DriveChoice.h"

#include "platform/SystemDrives.h"

#include <algorithm>

int indexOfLetter(const QList<Drive>& drives, QChar letter)
{
    for (int i = 0; i < drives.size(); ++i)
        if (drives[i].letter == letter)
            return i;
    return -1;
}

int startDriveIndex(const QList<Drive>& drives, const QString& startFolder)
{
    if (drives.isEmpty())
        return -1;
    const int holder = SystemDrives::driveHoldingFolder(drives, startFolder);
    if (holder >= 0)
        return holder;
    // Without a c: the search gives -1, which max() turns into 0; the list is not empty here, so 0
    // is valid.
    return std::max(0, indexOfLetter(drives, QLatin1Char('c')));
}

int returnDriveIndex(const QStringList& entries, const QList<Drive>& drives, const QString& saved, int failed)
{
    // The position in entries is returned as a drive index, so both lists must run in the same
    // order.
    const int back = saved.isEmpty() ? -1 : int(entries.indexOf(saved));
    if (back >= 0 && back != failed)
        return back;
    const int c = indexOfLetter(drives, QLatin1Char('c'));
    return c == failed ? -1 : c;
}

QList<Drive> carryCurrentFolders(const QList<Drive>& before, QList<Drive> after)
{
    for (Drive& drive : after) {
        const int old = indexOfLetter(before, drive.letter);
        if (old >= 0 && before[old].root == drive.root)
            drive.currentFolder = before[old].currentFolder;
    }
    return after;
}

bool sameDriveList(const QList<Drive>& before, const QList<Drive>& after)
{
    // Passing both ends makes lists of different length unequal instead of reading past the
    // shorter one.
    return std::equal(before.begin(), before.end(), after.begin(), after.end(), [](const Drive& a, const Drive& b) {
        return a.entryText() == b.entryText() && a.root == b.root;
    });
}

int keptDriveIndex(const QList<Drive>& drives, QChar shownLetter, const QString& shownRoot)
{
    const int kept = indexOfLetter(drives, shownLetter);
    return kept >= 0 && drives[kept].root == shownRoot ? kept : -1;
}

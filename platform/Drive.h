#pragma once

#include <QString>

// One drive letter as the program sees it: a letter, its kind, the folder of
// this machine that stands for its root, and a volume label when it has one.
struct Drive {
    QChar letter;          // 'a' .. 'z', lower case
    bool diskette = false; // a: and b: are always diskette drives
    QString root;          // absolute native path, no trailing '/' except for "/"
    QString label;         // volume label, empty when none
    QString device;        // block device of a found diskette drive, else empty
    bool image = false;    // a diskette image the program opened
    QString currentFolder; // native path of the drive's current folder (root unless set at start)

    QString designation() const { return QString(letter) + QLatin1Char(':'); }
    /// The selector's entry: "a:" or "a: [LABEL]".
    QString entryText() const
    {
        return label.isEmpty() ? designation() : designation() + QStringLiteral(" [") + label + QLatin1Char(']');
    }
};

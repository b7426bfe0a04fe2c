#pragma once

#include "printing/LabelJob.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class QSettings;

// The four per-user settings as the program uses them.
struct AppSettings {
    QString title;                // DiskLabelTitle, at most 50 characters
    bool noDesc = false;          // PrintDesc: "1" means descriptions are not printed
    std::optional<int> topTwips;  // frmMainTop, empty when absent or not a number
    std::optional<int> leftTwips; // frmMainLeft
    bool keepCatalogue = true;    // KeepCatalogue: "0" means diskettes are not recorded in the catalogue
};

/// Whether windows on the named window system know where they are and may choose where they go. A
/// Wayland compositor places every window itself and tells it nothing of its place.
bool windowPositionsKnown(const QString& platformName);
/// The main window's position as Exit stores it, in twips: where the window system tells it, the window's
/// own (given in pixels); elsewhere none, so that the stored place stays for a start on a desktop that has
/// one.
std::optional<QPoint> exitPositionTwips(const QString& platformName, QPoint windowPixels);

/// The leading number of a text, as old BASIC's Val reads it: "1abc" is 1, "x" and "" are 0.
double leadingNumber(const QString& text);
/// A stored position: its number when the whole text is one that fits, else nothing.
std::optional<int> storedPosition(const QString& text);

AppSettings readAppSettings(QSettings& settings);
/// Writes DiskLabelTitle, PrintDesc, frmMainTop, frmMainLeft, KeepCatalogue in that order and flushes them to disk. A
/// position it does not hold is not written: the stored one stays as it is.
bool writeAppSettings(QSettings& settings, const AppSettings& values);

/// Top-left (in pixels) for a window: the stored place when both values are there and neither is
/// negative, else centred, a little above the middle (0.85 of the vertical centring).
QPoint centredPosition(QSize screen, QSize window);
QPoint mainWindowPosition(const AppSettings& values, QSize screen, QSize window);

/// The text of setting OemCodePage (the code page of other tools' description files), as written.
QString oemCodePageSetting(QSettings& settings);
/// Options > Also Write descript.ion (WriteDescriptIon): off unless set to 1 or true.
bool writesDescriptIon(QSettings& settings);
/// Keeps that option at once, so that it holds at the next start however the program ends.
void setWritesDescriptIon(QSettings& settings, bool on);

/// The help file beside the executable.
QString helpFilePath(const QString& programFolder);

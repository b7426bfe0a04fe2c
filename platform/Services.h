#pragma once

#include <QString>

class QSettings;
class DriveSource;
class FileSystem;
class FontSource;
class PrintDialogs;
class MessageBoxes;
class HelpViewer;
class Clipboard;

// What the windows need from the platform; main.cpp builds the real set, tests build fakes.
struct Services {
    QSettings& settings; // group "Settings" for the four settings, group "Drives" for the drive map
    DriveSource& drives;
    FileSystem& files;
    FontSource& fonts;
    PrintDialogs& printDialogs;
    MessageBoxes& messages;
    HelpViewer& help;
    Clipboard& clipboard;
    QString programFolder; // folder of the executable
    QString dataFolder;    // per-user data folder, holds the store file of fixed drives
    QString startFolder;   // working directory at start; the drive holding it is shown first
    // How long a handler waits for a drive's answer before it goes back to the events without it; 0: never
    // (a slow drive then answers later). Tests whose drives answer at once wait, and so read as one step.
    int driveWaitMs = 0;
    // Why the settings file could not be used at start (it is then left alone and the settings start
    // empty); empty when it could.
    QString settingsProblem = {};
};

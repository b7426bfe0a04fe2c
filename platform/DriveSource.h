#pragma once

#include "platform/Drive.h"

#include <QList>

// The drives of this machine, a: to z:.
class DriveSource {
public:
    virtual ~DriveSource() = default;
    /// Reads the drive list afresh: letter order, current folders set from the working directory at start.
    virtual QList<Drive> drives() = 0;
    /// Whether the drive holds a medium now (its folder exists, its device is mounted).
    virtual bool hasMedium(const Drive& drive) = 0;
};

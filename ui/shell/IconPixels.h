#pragma once

#include <QtGlobal>

#include <span>

// One square drawing of the program icon, compiled into the program: size × size pixels, row by row, each
// 0xAARRGGBB with its colour premultiplied by its alpha (QImage::Format_ARGB32_Premultiplied).
struct IconDrawing {
    int size;
    const quint32* pixels;
};

/// The window icon's drawings beyond the 32-pixel diskette, smallest first; the build makes them from
/// resources/icons.
std::span<const IconDrawing> programIconDrawings();

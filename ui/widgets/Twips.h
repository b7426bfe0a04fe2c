#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtMath>

// Layout figures are kept in twips, at 15 twips per logical pixel.
inline constexpr int twipsPerPixel = 15;

constexpr int px(int twips)
{
    return (twips >= 0 ? twips + twipsPerPixel / 2 : twips - twipsPerPixel / 2) / twipsPerPixel;
}
constexpr int toTwips(int pixels)
{
    return pixels * twipsPerPixel;
}
inline QRect twipsRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}
inline QPoint twipsPoint(int left, int top)
{
    return {px(left), px(top)};
}

#pragma once

// Lengths the label and its sheets are given in.
inline constexpr double mmPerInch = 25.4;
inline constexpr double pointsPerInch = 72;

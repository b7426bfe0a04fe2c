#pragma once

#include <QProxyStyle>

// The desktop's style, with one picture made only when it is first drawn: the menu bar's overflow button
// asks for its arrow as the bar is built, and making it from the style's image files sets up every image
// reader plugin, a cost at each start for a button this window, which always fits its menus, never shows.
class ProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

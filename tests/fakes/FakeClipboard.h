#pragma once

#include "platform/Clipboard.h"

#include <optional>

// A clipboard of the test's own; `content` is empty when it holds no text.
class FakeClipboard : public Clipboard {
public:
    void clear() override { content.reset(); }
    void setText(const QString& text) override { content = text; }
    QString text() override { return content.value_or(QString()); }
    std::optional<QString> content;
};

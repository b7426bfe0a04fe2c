/*
 * Repairs the input in place and accepts it, so no edit is refused.
 */
#include "ui/widgets/OneLineValidator.h"

#include "ui/widgets/OneLine.h"

#include <algorithm>

OneLineValidator::OneLineValidator(QObject* parent) : QValidator(parent) {}

QValidator::State OneLineValidator::validate(QString& input, int& pos) const
{
    const QString mended = oneLine(input);
    if (mended != input) {
        // Mending only the text before the cursor gives its new position: "a\tb" with pos 3 gives
        // 2.
        const int before = int(oneLine(input.left(pos)).size());
        input = mended;
        pos = std::min(before, int(mended.size()));
    }
    return Acceptable;
}

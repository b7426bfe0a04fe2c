#include "printing/LabelSheet.h"

namespace {

QList<LabelStock> makeStocks()
{
    QList<LabelStock> stocks;
    LabelStock plain;
    plain.id = QStringLiteral("plain");
    plain.name = QStringLiteral("Plain paper (3.5-inch outline)");
    plain.plainPaper = true;
    plain.labelSize = QSizeF(3.5, 3.5);
    stocks.append(plain);
    // The built-in sheets follow here.
    return stocks;
}

} // namespace

const QList<LabelStock>& builtInStocks()
{
    static const QList<LabelStock> stocks = makeStocks();
    return stocks;
}

const LabelStock& plainPaperStock()
{
    return builtInStocks().front();
}

const LabelStock& stockById(const QString& id)
{
    for (const LabelStock& stock : builtInStocks())
        if (stock.id == id)
            return stock;
    return plainPaperStock();
}

QRectF labelRect(const LabelStock& stock, int position)
{
    if (stock.plainPaper)
        return QRectF(QPointF(0, 0), stock.labelSize);
    if (position < 1 || position > stock.labelCount())
        position = 1;
    const int column = (position - 1) % stock.columns;
    const int row = (position - 1) / stock.columns;
    return QRectF(QPointF(stock.firstLabel.x() + column * stock.pitchX, stock.firstLabel.y() + row * stock.pitchY),
                  stock.labelSize);
}

int nextPosition(const LabelStock& stock, int position)
{
    return position >= stock.labelCount() || position < 1 ? 1 : position + 1;
}

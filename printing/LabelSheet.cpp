#include "printing/LabelSheet.h"

#include "printing/Units.h"

#include <algorithm>

namespace {

const QSizeF usLetter(8.5, 11);
const QSizeF a4(210 / mmPerInch, 297 / mmPerInch);

// A sheet from its template's figures, all in one unit (`perInch` of them to the inch): label width and
// height, corner radius, first label's left and top edge, pitch across and down, columns and rows.
LabelStock sheet(const QString& id, const QString& name, QSizeF page, double perInch, double width, double height,
                 double radius, double left, double top, double pitchX, double pitchY, int columns, int rows)
{
    LabelStock stock;
    stock.id = id;
    stock.name = name;
    stock.pageSize = page;
    stock.firstLabel = QPointF(left / perInch, top / perInch);
    stock.labelSize = QSizeF(width / perInch, height / perInch);
    stock.pitchX = pitchX / perInch;
    stock.pitchY = pitchY / perInch;
    stock.columns = columns;
    stock.rows = rows;
    stock.cornerRadius = radius / perInch;
    return stock;
}

QList<LabelStock> makeStocks()
{
    QList<LabelStock> stocks;
    LabelStock plain;
    plain.id = QStringLiteral("plain");
    plain.name = QStringLiteral("Plain paper (3.5-inch outline)");
    plain.plainPaper = true;
    plain.labelSize = QSizeF(3.5, 3.5);
    stocks.append(plain);
    // The sheets' figures are those of the gLabels 3.4 template files (the Debian package glabels-data):
    // avery-us-templates.xml, parts 5196 and 6490, in inches; avery-iso-templates.xml, part 8666 in points
    // and part 7664 in mm. Only the numbers are taken.
    stocks.append(
        sheet(QStringLiteral("letter-2.75in-9"),
              QStringLiteral("Diskette labels 2\u00be \u00d7 2\u00be in, 9 to a US Letter sheet (Avery 5196)"),
              usLetter, 1, 2.75, 2.75, 0.0625, 0.125, 0.5, 2.75, 3, 3, 3));
    stocks.append(sheet(QStringLiteral("letter-2.6875x2in-15"),
                        QStringLiteral("Diskette labels 2 11/16 \u00d7 2 in, 15 to a US Letter sheet (Avery 6490)"),
                        usLetter, 1, 2.6875, 2, 0.0625, 0.125, 0.5, 2.78125, 2, 3, 5));
    // The template's pitch down (147 points) is 0.4 points less than the label's height; kept as it stands.
    stocks.append(sheet(QStringLiteral("a4-70x52mm-10"),
                        QStringLiteral("Diskette labels 70 \u00d7 52 mm, 10 to an A4 sheet (Avery 8666)"), a4,
                        pointsPerInch, 198.4, 147.4, 5, 66, 53, 264, 147, 2, 5));
    stocks.append(sheet(QStringLiteral("a4-70x71.9mm-8"),
                        QStringLiteral("Diskette labels 70 \u00d7 71.9 mm, 8 to an A4 sheet (Avery 7664)"), a4,
                        mmPerInch, 70, 71.9, 2.5, 17, 5, 104.5, 72, 2, 4));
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
    // A sheet without columns has no labels to number; its one place is the first label's.
    const int columns = std::max(stock.columns, 1);
    const int column = (position - 1) % columns;
    const int row = (position - 1) / columns;
    return QRectF(QPointF(stock.firstLabel.x() + column * stock.pitchX, stock.firstLabel.y() + row * stock.pitchY),
                  stock.labelSize);
}

int nextPosition(const LabelStock& stock, int position)
{
    return position >= stock.labelCount() || position < 1 ? 1 : position + 1;
}

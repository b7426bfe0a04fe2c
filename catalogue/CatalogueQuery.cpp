/*
 * Splits a query into words and picks for each the index that can find it, by its length and
 * characters. ftsString quotes the text, and isWordCharacter tells short words from mere symbols.
 */
#include "catalogue/CatalogueQuery.h"

#include <QRegularExpression>

bool isWordCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

QString ftsString(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QList<SearchWord> searchWords(const QString& query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QList<SearchWord> words;
    // A query of nothing but white space gives an empty list.
    for (const QString& text : query.split(blanks, Qt::SkipEmptyParts)) {
        // Characters, not UTF-16 units: "ä" is one, and so is a character beyond the first plane.
        const QList<uint> characters = text.toUcs4();
        SearchWord word;
        word.text = text;
        // A trigram index holds runs of three characters, so a shorter word cannot be looked up
        // there.
        if (characters.size() >= 3) {
            word.kind = SearchWord::Kind::Substring;
            word.match = ftsString(text);
        } else if (std::any_of(characters.cbegin(), characters.cend(),
                               [](uint c) { return isWordCharacter(char32_t(c)); })) {
            word.kind = SearchWord::Kind::WordPrefix;
            // The star stands outside the quotes, where FTS5 reads it as a prefix search: ab
            // becomes "ab"*.
            word.match = ftsString(text) + u'*';
        } else {
            word.kind = SearchWord::Kind::Symbols;
        }
        words.append(word);
    }
    return words;
}

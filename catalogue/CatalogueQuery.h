#pragma once

#include <QList>
#include <QString>

// How a search's words are looked up in the catalogue's full-text indexes.

/// One word of a query and the way it is matched.
struct SearchWord {
    enum class Kind {
        Substring,  // three or more characters: anywhere in a field, through the trigram index
        WordPrefix, // one or two: at the start of a word, through the word index
        Symbols,    // one or two characters that are no part of any word ("-", "*"): anywhere, by a scan
    };
    Kind kind = Kind::Substring;
    QString text;  // the word as typed
    QString match; // the FTS5 MATCH expression that finds it as text (empty for Symbols)
    friend bool operator==(const SearchWord&, const SearchWord&) = default;
};

/// The words of a query (split at white space), each with its kind and its MATCH expression: the word
/// quoted as an FTS5 string, so that no word (AND, NEAR(, a quote, *, -) is read as query syntax.
QList<SearchWord> searchWords(const QString& query);

/// Whether the word index (unicode61) takes c as part of a word: letters, digits and private use.
bool isWordCharacter(char32_t c);

/// An FTS5 string holding text as it is: in double quotes, a quote inside doubled.
QString ftsString(const QString& text);

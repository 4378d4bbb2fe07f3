#pragma once
// Passphrases: words drawn uniformly from the published BIP-39 word list of the user's language,
// joined by "-". A locale name ("fr_CA") leads to a language key through the locale table; a key
// without a list of its own gives English.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace vornalis {

class Passphrase {
public:
    Passphrase() = delete;

    // The locale table, in its order: locale name and language key.
    static const QList<std::pair<QString, QString>>& localeTable();
    // The language keys that have a word list of their own.
    static QStringList wordListKeys();

    // The word list of a locale name or bare key ("fr_FR", "fr"); English for anything unknown.
    static const QStringList& wordList(const QString& localeName);
    // The number of words that matches a password of that length (12 outside 1 to 30).
    static int wordCountForPasswordLength(int passwordLength);
    // Words of the locale's list for a password of that length, joined by "-".
    static QString generate(const QString& localeName, int passwordLength);

    // For the master-password screen, whose rules refuse some characters: the locale's list when
    // the rules accept every one of its words, English otherwise (Japanese, Korean and Chinese).
    static const QStringList& masterPasswordWordList(const QString& localeName);
    static QString generateForMasterPassword(const QString& localeName, int passwordLength);

private:
    static QString generateFrom(const QStringList& words, int passwordLength);
};

} // namespace vornalis

/*
 * Turns a locale name and a password length into a random passphrase. The locale resolves to a
 * language key through localeTable(), the key selects a list from the map that wordLists() loads
 * from the embedded resources, and generateFrom() draws the words with
 * VornalisPasswordGenerator::uniformIndex. The master-password variant differs only in the list it
 * takes. The map, the table and the validator's verdicts are built at first use and then stay
 * unchanged, so returned references remain valid while the program runs.
 */
#include "business_logic/services/generators/passphrase.h"

#include "business_logic/services/generators/vornalis_password_generator.h"
#include "business_logic/services/strength/master_password_validator.h"

#include <QFile>
#include <QMap>

#include <array>
#include <stdexcept>

// Outside any namespace, as the resource system requires.
static void initWordListResources() { Q_INIT_RESOURCE(bip39_word_lists); }

namespace vornalis {

namespace {

const QString kEnglish = QStringLiteral("en");

// Language key and resource file of each list.
const std::array<std::pair<const char*, const char*>, 11> kListFiles{{
    {"en", "english"},
    {"fr", "french"},
    {"cs", "czech"},
    {"it", "italian"},
    {"ja", "japanese"},
    {"ko", "korean"},
    {"pt", "portuguese"},
    {"es", "spanish"},
    {"zh", "chinese_simplified"},
    {"zh_CN", "chinese_simplified"},
    {"zh_TW", "chinese_traditional"},
}};

QStringList readList(const QString& file)
{
    QFile resource(QStringLiteral(":/bip39/") + file + QStringLiteral(".txt"));
    if (!resource.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The word list " + file.toStdString() + " is missing from the application");
    }
    // Empty parts are skipped, so a final newline adds no word. Only the line feed separates: a
    // carriage return in the file would stay inside its word.
    const QStringList words = QString::fromUtf8(resource.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The exact count keeps a uniform draw worth 11 bits, as 2048 is 2 to the power 11.
    if (words.size() != 2048) {
        throw std::runtime_error("The word list " + file.toStdString() + " does not hold 2048 words");
    }
    return words;
}

// The first call loads every list, whatever the language asked for. If one fails, the exception
// leaves the static uninitialised and the next call starts over.
const QMap<QString, QStringList>& wordLists()
{
    static const QMap<QString, QStringList> lists = [] {
        initWordListResources();
        QMap<QString, QStringList> byFile;
        QMap<QString, QStringList> byKey;
        for (const auto& [key, file] : kListFiles) {
            const QString fileName = QString::fromLatin1(file);
            // zh and zh_CN name the same file, which is read once and stored under both keys.
            if (!byFile.contains(fileName)) {
                byFile.insert(fileName, readList(fileName));
            }
            byKey.insert(QString::fromLatin1(key), byFile.value(fileName));
        }
        return byKey;
    }();
    return lists;
}

// Whether the master-password validator accepts every word of the list (the words are joined by
// "-", which it accepts too).
bool acceptedByMasterPasswordRules(const QStringList& words)
{
    const MasterPasswordValidatorTexts texts = MasterPasswordValidatorTexts::english();
    for (const QString& word : words) {
        // A result that tests true is a refusal; one refused word rules out the whole list, since
        // a draw could pick it.
        if (masterPasswordValidator(word, texts, false)) {
            return false;
        }
    }
    return true;
}

// A name absent from the table comes back unchanged, which lets a bare key such as "fr" through.
// zh_CN and zh_TW map to themselves, so masterPasswordWordList() can hand its key to wordList(),
// which resolves it again.
QString keyOf(const QString& localeName)
{
    for (const auto& [locale, key] : Passphrase::localeTable()) {
        if (locale == localeName) {
            return key;
        }
    }
    return localeName;
}

} // namespace

const QList<std::pair<QString, QString>>& Passphrase::localeTable()
{
    static const QList<std::pair<QString, QString>> table = [] {
        static const char* const kLocales[] = {
            "af_ZA",  "sq_AL", "ar_DZ", "ar_BH",  "ar_EG", "ar_IQ", "ar_JO", "ar_KW", "ar_LB", "ar_LY", "ar_MA",
            "ar_OM",  "ar_QA", "ar_SA", "ar_SY",  "ar_TN", "ar_AE", "ar_YE", "hy_AM", "az_AZ", "eu_ES", "be_BY",
            "bn_IN",  "bs_BA", "bg_BG", "ca_ES",  "zh_CN", "zh_HK", "zh_MO", "zh_SG", "zh_TW", "hr_HR", "cs_CZ",
            "da_DK",  "nl_BE", "nl_NL", "en_AU",  "en_BZ", "en_CA", "en_IE", "en_JM", "en_NZ", "en_PH", "en_ZA",
            "en_TT",  "en_VI", "en_GB", "en_US",  "en_ZW", "et_EE", "fo_FO", "fi_FI", "fr_BE", "fr_CA", "fr_FR",
            "fr_LU",  "fr_MC", "fr_CH", "gl_ES",  "ka_GE", "de_AT", "de_DE", "de_LI", "de_LU", "de_CH", "el_GR",
            "gu_IN",  "he_IL", "hi_IN", "hu_HU",  "is_IS", "id_ID", "it_IT", "it_CH", "ja_JP", "kn_IN", "kk_KZ",
            "kok_IN", "ko_KR", "lv_LV", "lt_LT",  "mk_MK", "ms_BN", "ms_MY", "ml_IN", "mt_MT", "mr_IN", "mn_MN",
            "se_NO",  "nb_NO", "nn_NO", "fa_IR",  "pl_PL", "pt_BR", "pt_PT", "pa_IN", "ro_RO", "ru_RU", "sr_BA",
            "sr_CS",  "sk_SK", "sl_SI", "es_AR",  "es_BO", "es_CL", "es_CO", "es_CR", "es_DO", "es_EC", "es_SV",
            "es_GT",  "es_HN", "es_MX", "es_NI",  "es_PA", "es_PY", "es_PE", "es_PR", "es_ES", "es_UY", "es_VE",
            "sw_KE",  "sv_FI", "sv_SE", "syr_SY", "ta_IN", "te_IN", "th_TH", "tn_ZA", "tr_TR", "uk_UA", "uz_UZ",
            "vi_VN",  "cy_GB", "xh_ZA", "zu_ZA",
        };
        QList<std::pair<QString, QString>> out;
        for (const char* name : kLocales) {
            const QString locale = QString::fromLatin1(name);
            // The part before the underscore is the key: fr_CA gives fr, while kok_IN gives kok,
            // which has no list and ends up as English.
            QString key = locale.section(QLatin1Char('_'), 0, 0);
            if (locale == u"zh_CN" || locale == u"zh_SG") {
                key = QStringLiteral("zh_CN");
            } else if (locale == u"zh_HK" || locale == u"zh_MO" || locale == u"zh_TW") {
                key = QStringLiteral("zh_TW");
            }
            out.append({locale, key});
        }
        return out;
    }();
    return table;
}

QStringList Passphrase::wordListKeys() { return wordLists().keys(); }

const QStringList& Passphrase::wordList(const QString& localeName)
{
    const auto& lists = wordLists();
    const auto found = lists.constFind(keyOf(localeName));
    // The English lookup needs no check: kListFiles holds "en", and wordLists() throws rather than
    // return without it.
    return found != lists.constEnd() ? *found : *lists.constFind(kEnglish);
}

int Passphrase::wordCountForPasswordLength(int passwordLength)
{
    // Entry n - 1 serves length n: 1 gives 1 word, 20 gives 12, 30 gives 18.
    static constexpr std::array<int, 30> kWords{1,  1,  2,  2,  3,  4,  4,  5,  6,  6,  7,  7,  8,  9,  9,
                                                10, 10, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17, 17, 18};
    // Must precede the indexing: length 0 would give -1, a huge index once cast to size_t.
    if (passwordLength < 1 || passwordLength > int(kWords.size())) {
        return 12;
    }
    return kWords[std::size_t(passwordLength - 1)];
}

QString Passphrase::generate(const QString& localeName, int passwordLength)
{
    return generateFrom(wordList(localeName), passwordLength);
}

const QStringList& Passphrase::masterPasswordWordList(const QString& localeName)
{
    static const QMap<QString, bool> accepted = [] {
        QMap<QString, bool> byKey;
        for (auto it = wordLists().constBegin(); it != wordLists().constEnd(); ++it) {
            byKey.insert(it.key(), acceptedByMasterPasswordRules(it.value()));
        }
        return byKey;
    }();
    const QString key = keyOf(localeName);
    // A key without a list is absent from the map, so value() gives false and English is used.
    return accepted.value(key, false) ? wordList(key) : wordList(kEnglish);
}

QString Passphrase::generateForMasterPassword(const QString& localeName, int passwordLength)
{
    return generateFrom(masterPasswordWordList(localeName), passwordLength);
}

QString Passphrase::generateFrom(const QStringList& words, int passwordLength)
{
    const int count = wordCountForPasswordLength(passwordLength);
    QStringList drawn;
    drawn.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Draws are independent, so a word can occur twice.
        drawn.append(words[VornalisPasswordGenerator::uniformIndex(int(words.size()))]);
    }
    return drawn.join(QLatin1Char('-'));
}

} // namespace vornalis

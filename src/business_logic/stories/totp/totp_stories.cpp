/*
 * Computes one-time passwords from a key descriptor and brings the key of an otpauth link to an
 * account. For a code, the period and the time give a counter, the secret becomes key bytes
 * (decoded Base32, else its own text), and totpCode takes an HMAC of the counter through liboath
 * or, for long codes, Qt. For a link, the user chooses a vault first, then the accounts matching
 * the link's issuer and login decide between creating an account, confirming one and picking among
 * several. The edit runs in its own story frame inside the link's, so its failures get their own
 * answer.
 */
#include "business_logic/stories/totp/totp_stories.h"

#include "business_logic/business_state/credential_views/search_state.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/helpers/time_source.h"
#include "business_logic/services/helpers/totp_step.h"
#include "business_logic/stories/story_frame.h"

#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <liboath/oath.h>

#include <cstdlib>
#include <stdexcept>

namespace vornalis {

namespace {

// Stands in when a descriptor gives no digit count, or one that is zero or negative.
constexpr int defaultDigits = 6;
// A dynamically truncated HMAC is below 2^31: never more than ten decimal digits.
constexpr int longestCode = 10;

// One choice of hash for two libraries: oathFlags and qtHash must map each value to the same
// algorithm, or codes of 8 and 9 digits would come from different hashes.
enum class TotpHash { sha1, sha256, sha512 };

// SHA-1 has no flag of its own here: liboath uses it when the flags are 0.
int oathFlags(TotpHash hash)
{
    switch (hash) {
    case TotpHash::sha256:
        return OATH_TOTP_HMAC_SHA256;
    case TotpHash::sha512:
        return OATH_TOTP_HMAC_SHA512;
    case TotpHash::sha1:
        break;
    }
    return 0;
}

QCryptographicHash::Algorithm qtHash(TotpHash hash)
{
    switch (hash) {
    case TotpHash::sha256:
        return QCryptographicHash::Sha256;
    case TotpHash::sha512:
        return QCryptographicHash::Sha512;
    case TotpHash::sha1:
        break;
    }
    return QCryptographicHash::Sha1;
}

// Base32 of the secret, or nothing when it is not Base32.
std::optional<QByteArray> base32Key(const QString& secret)
{
    // The static runs oath_init once, before the first decoding. generateTotpAt calls this
    // function before totpCode on both of its paths, so the library is also initialised when a
    // code is generated.
    static const int initialised = oath_init();
    (void)initialised;
    const QByteArray text = secret.toUpper().toLatin1();
    // toLatin1 replaces characters it cannot hold, so a secret that does not survive the round
    // trip has characters outside Latin-1 and cannot be Base32. Without this test the decoder
    // would see the replacements instead of the secret.
    if (secret.toUpper() != QString::fromLatin1(text)) {
        return std::nullopt;
    }
    char* decoded = nullptr;
    size_t length = 0;
    if (oath_base32_decode(text.constData(), size_t(text.size()), &decoded, &length) != OATH_OK) {
        return std::nullopt;
    }
    // The bytes are copied with their explicit length, since a key may contain zero bytes. The
    // library allocated the buffer, so it is released with free after the copy.
    QByteArray key(decoded ? decoded : "", qsizetype(length));
    std::free(decoded);
    return key;
}

// RFC 6238 over the period counter `counter`, `digits` long.
QString totpCode(const QByteArray& key, TotpHash hash, std::int64_t counter, int digits)
{
    if (digits > 8) {
        // Longer codes than the library makes: the same HMAC and truncation.
        QByteArray counterBytes(8, '\0');
        // The counter is written as eight bytes, most significant first, by filling from the last
        // index down: counter 258 gives six zero bytes, then 1 and 2.
        std::uint64_t value = std::uint64_t(counter);
        for (int i = 7; i >= 0; --i) {
            counterBytes[i] = char(value & 0xff);
            value >>= 8;
        }
        const QByteArray mac = QMessageAuthenticationCode::hash(counterBytes, key, qtHash(hash));
        // The low four bits of the last byte choose where to read, 0 to 15. Four bytes are read
        // from there, up to index 18 at most, which fits even the 20 bytes of SHA-1.
        const int offset = mac[mac.size() - 1] & 0x0f;
        // The casts to unsigned bytes keep a negative char from spreading its sign bits over the
        // others. The mask 0x7f clears the top bit, so the result fits in 31 bits.
        const std::uint32_t binary = (std::uint32_t(std::uint8_t(mac[offset]) & 0x7f) << 24)
            | (std::uint32_t(std::uint8_t(mac[offset + 1])) << 16) | (std::uint32_t(std::uint8_t(mac[offset + 2])) << 8)
            | std::uint32_t(std::uint8_t(mac[offset + 3]));
        // 64 bits are needed because ten digits make 10^10, more than 32 bits hold. At ten digits
        // the remainder is the whole number, and only the padding below brings it to length.
        std::uint64_t modulus = 1;
        for (int i = 0; i < digits; ++i) {
            modulus *= 10;
        }
        // Leading zeros belong to the code: a remainder of 1234 with nine digits gives
        // "000001234".
        return QStringLiteral("%1").arg(qulonglong(binary % modulus), digits, 10, QLatin1Char('0'));
    }
    // The library makes 6 to 8 digits; a shorter code is the end of the 8-digit one, since
    // 10^digits divides 10^8. It takes the period as 32 bits: it is given the counter, counted in
    // steps of one second.
    const int generated = digits < 6 ? 8 : digits;
    // Room for the eight digits at most asked for here and the terminating zero.
    char output[16] = {};
    const int rc = oath_totp_generate2(key.constData(), size_t(key.size()), time_t(counter), 1, 0, unsigned(generated),
                                       oathFlags(hash), output);
    if (rc != OATH_OK) {
        throw std::runtime_error(std::string("One-time password not computed: ") + oath_strerror(rc));
    }
    // For four digits the library makes eight, say 12345678, and the last four, 5678, are the
    // code. For 6 to 8 digits this keeps the whole text.
    return QString::fromLatin1(output).right(digits);
}

// The key of a secret that is not Base32: its UTF-8 bytes repeated up to the hash's block key size.
QByteArray textKey(const QString& secret, TotpHash hash)
{
    const QByteArray bytes = secret.toUtf8();
    const qsizetype size = hash == TotpHash::sha1 ? 20 : hash == TotpHash::sha256 ? 32 : 64;
    // An empty secret must leave here, as the loop below would never grow the key. A secret
    // already long enough is used whole, not cut.
    if (bytes.isEmpty() || bytes.size() >= size) {
        return bytes;
    }
    QByteArray key;
    while (key.size() < size) {
        key.append(bytes);
    }
    // The last repetition may overshoot: six bytes repeated for SHA-1 reach 24 and are cut to 20.
    return key.left(size);
}

QString firstPathSegment(const QUrl& uri)
{
    // The path is split while still encoded, so that an encoded slash stays inside its segment.
    // Decoding comes after, which lets extractDataFromUri split at a colon whether or not the link
    // encoded it.
    const QStringList segments = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty()) {
        return QString();
    }
    return QUrl::fromPercentEncoding(segments.first().toUtf8());
}

} // namespace

bool TotpStories::validateTotpUri(const QUrl& uri)
{
    // QUrl lowercases scheme and host when it parses, so exact comparisons are enough. Only the
    // presence of the secret is checked, not its content.
    return uri.scheme() == QLatin1String("otpauth") && uri.host() == QLatin1String("totp")
        && QUrlQuery(uri).hasQueryItem(QStringLiteral("secret"));
}

std::optional<TotpInitialData> TotpStories::readTotpUri(const QUrl& uri)
{
    try {
        return extractDataFromUri(uri);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TotpInitialData TotpStories::extractDataFromUri(const QUrl& uri)
{
    if (!validateTotpUri(uri)) {
        throw std::invalid_argument(QStringLiteral("Uri %1 should be validated before calling [extractDataFromUri]")
                                        .arg(uri.toString())
                                        .toStdString());
    }
    TotpInitialData data;
    const QString segment = firstPathSegment(uri);
    if (segment.contains(QLatin1Char(':'))) {
        // "Acme:ann" gives issuer "Acme" and account name "ann". The colon just found guarantees
        // at least two parts. A segment without a colon, "Acme", sets only the issuer, and the
        // "issuer" parameter is read only when the path has no segment.
        const QStringList parts = segment.split(QLatin1Char(':'));
        data.issuer = parts[0];
        data.accountName = parts[1];
    } else if (!segment.isEmpty()) {
        data.issuer = segment;
    } else {
        data.issuer = QUrlQuery(uri).queryItemValue(QStringLiteral("issuer"), QUrl::FullyDecoded);
    }
    data.descriptor = TotpUrlDescriptor::fromValidatedUri(uri);
    return data;
}

TotpStories::CurrentTotp TotpStories::generateTotp(const TotpUrlDescriptor& descriptor)
{
    addLog(QStringLiteral("generateTotp"));
    // With two readings, a step could end in between and pair an expired code with the full
    // countdown of the next.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeSource().now().time_since_epoch()).count();
    return CurrentTotp{generateTotpAt(descriptor, now), remainingTotpSecondsAt(descriptor.period, now)};
}

QString TotpStories::generateTotpAt(const TotpUrlDescriptor& descriptor, std::int64_t msecsSinceEpoch)
{
    const std::int64_t wanted = descriptor.digits.value_or(defaultDigits);
    // The limit is applied in 64 bits before narrowing to int, so a huge count cannot wrap: 0
    // gives 6, 4 stays 4 and 5000000000 gives 10.
    const int digits = wanted <= 0 ? defaultDigits : int(std::min<std::int64_t>(wanted, longestCode));
    const std::int64_t counter = totpStepAt(totpPeriodSeconds(descriptor.period), msecsSinceEpoch).counter;
    const QString algorithm = descriptor.algorithm.value_or(QString());
    // Names are compared exactly. A missing name, "SHA1" and an unknown one all give SHA-1 at this
    // point; only the text-secret path below tells them apart.
    const TotpHash named = algorithm == QLatin1String("SHA256") ? TotpHash::sha256
        : algorithm == QLatin1String("SHA512")                  ? TotpHash::sha512
                                                                : TotpHash::sha1;
    if (const std::optional<QByteArray> key = base32Key(descriptor.secret)) {
        return totpCode(*key, named, counter, digits);
    }
    // Not Base32: the secret's own bytes, and an unknown algorithm name means SHA-256.
    const TotpHash hash = descriptor.algorithm && algorithm != QLatin1String("SHA1") && named == TotpHash::sha1
        ? TotpHash::sha256
        : named;
    // The hash must be settled first, since textKey sizes the key by it: the unknown name "MD5"
    // gives a 32-byte key for short secrets, a missing name a 20-byte one.
    return totpCode(textKey(descriptor.secret, hash), hash, counter, digits);
}

std::int64_t TotpStories::remainingTotpSecondsAt(std::optional<std::int64_t> period, std::int64_t msecsSinceEpoch)
{
    // Takes the period through the same two helpers as generateTotpAt, so the countdown and the
    // code agree on where a step ends.
    return totpStepAt(totpPeriodSeconds(period), msecsSinceEpoch).secondsLeft;
}

InternetAccountStateList TotpLinkStory::matchingAccounts(const InternetAccountStateList& accounts,
                                                         const TotpInitialData& data)
{
    InternetAccountStateList matches;
    // An empty issuer is found in every name: it designates nothing.
    if (data.issuer.isEmpty() || !data.accountName) {
        return matches;
    }
    const QString issuer = data.issuer.toLower();
    for (const auto& account : accounts) {
        // Either the name or one URL is enough: issuer "Acme" is found in the name "My ACME mail".
        bool issuerFound = account->name.toLower().contains(issuer);
        for (const QString& url : account->urls) {
            issuerFound = issuerFound || url.toLower().contains(issuer);
        }
        // Unlike the issuer, the login must be equal to the letter, case included. The early
        // return above makes the dereference valid.
        if (issuerFound && account->login == *data.accountName) {
            matches.append(account);
        }
    }
    return matches;
}

namespace {

// Adds the key to the account behind the overlay and synchronises the chosen vault, then `after`
// (the search and the notice, in the order the caller gives). A failure hides the overlay, tells
// the user and is reported; nothing reaches the caller.
QCoro::Task<void> addKeyToAccount(std::shared_ptr<VaultElementOperations> vault, QString accountId,
                                  TotpUrlDescriptor descriptor, std::function<void(StoryRun&)> after)
{
    const StoryFrameOptions options{
        .breadcrumb = false, .report = StoryReport::inBackground, .reportAfterHandler = true};
    auto story = runStory(
        QStringLiteral("handleTotpLink"),
        [vault, accountId, descriptor, after](StoryRun& run) -> QCoro::Task<void> {
            run.start();
            // The order matters: `after` reads the outcome of the save, so it must follow the
            // awaited synchronisation. If the edit or the save throws, `after` is skipped and
            // onAccountUpdateError is called.
            co_await vault->editInternetAccountTotp(accountId, descriptor);
            co_await run.saving(vault->synchroniseChanges(true));
            after(run);
        },
        plainFailure([] { TotpLinkStory::onAccountUpdateError(); }), options);
    co_await std::move(story);
}

// The account to edit among those the link designates; the questions before the overlay may end
// the story quietly, and their failures go on to the link story's own report.
QCoro::Task<void> editChosenAccount(std::shared_ptr<VaultElementOperations> vault, InternetAccountStateList matches,
                                    TotpInitialData data)
{
    if (matches.size() == 1) {
        const auto account = matches.first();
        // Declining the edit leads to a second question, whether to create an account from the
        // link instead. Declining both leaves the vault unchanged.
        if (co_await TotpLinkStory::requestConfirmationToEditAccount(account->name, account->login)) {
            const QString name = account->name;
            auto adding = addKeyToAccount(vault, account->id, data.descriptor, [name](StoryRun& run) {
                setSearch(name);
                TotpLinkStory::onAccountEdited(name, run.outcome());
                run.succeed();
            });
            co_await std::move(adding);
        } else if (co_await TotpLinkStory::requestConfirmationToCreateAccount()) {
            TotpLinkStory::onStartInternetAccountCreation(data);
        }
        co_return;
    }
    // Reached with two or more accounts, since the caller handles an empty list. Each one is shown
    // on its own line, as "Acme (ann)".
    QStringList lines;
    for (const auto& account : matches) {
        lines.append(QStringLiteral("%1 (%2)").arg(account->name, account->login));
    }
    if (!co_await TotpLinkStory::onRequestConfirmationToEditAnExistingAccount(lines.join(QLatin1Char('\n')))) {
        co_return;
    }
    const std::optional<QString> pickedId = co_await TotpLinkStory::onRequestToPickAnAccount(matches);
    if (!pickedId) {
        co_return;
    }
    // The picker answers only an id, so the name for the search and the notice is looked up in the
    // list it was given.
    QString pickedName;
    for (const auto& account : matches) {
        if (account->id == *pickedId) {
            pickedName = account->name;
            break;
        }
    }
    auto adding = addKeyToAccount(vault, *pickedId, data.descriptor, [pickedName](StoryRun& run) {
        run.succeed();
        setSearch(pickedName);
        TotpLinkStory::onAccountEdited(pickedName, run.outcome());
    });
    co_await std::move(adding);
}

} // namespace

QCoro::Task<void> TotpLinkStory::handleTotpLink(QUrl uri)
{
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportContext = QStringLiteral("TotpLinkStory.handleTotpLink");
    // No failure handler is given, so a failure in this frame, such as a link that
    // extractDataFromUri refuses, is reported without a callback to the user.
    auto story = runStory(
        QStringLiteral("handleTotpLink"),
        [uri](StoryRun&) -> QCoro::Task<void> {
            const std::pair<std::optional<std::int64_t>, bool> choice = co_await requestChooseVault();
            // Leaving the vault question ends the story before the link is even parsed.
            if (!choice.first) {
                co_return;
            }
            const TotpInitialData data = TotpStories::extractDataFromUri(uri);
            const auto vault = requireVaultOperations(*choice.first, choice.second);
            const InternetAccountStateList matches = matchingAccounts(vault->unlockedInternetAccounts(), data);
            if (matches.isEmpty()) {
                onStartInternetAccountCreation(data);
                co_return;
            }
            auto edit = editChosenAccount(vault, matches, data);
            co_await std::move(edit);
        },
        {}, options);
    co_await std::move(story);
}

} // namespace vornalis

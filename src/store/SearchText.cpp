#include "SearchText.h"

#include <QTextBoundaryFinder>
#include <array>
#include <cstring>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

namespace tsy
{

namespace
{

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString caseFolded(const QString &text)
{
    icu::UnicodeString folded = toIcu(text);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return folded;
}

// Letters with a stroke or bar that canonical decomposition keeps whole.
UChar32 baseOfStrokedLetter(UChar32 c)
{
    switch (c) {
    case 0x00F8:
        return u'o'; // ø
    case 0x0142:
        return u'l'; // ł
    case 0x0111:
        return u'd'; // đ
    case 0x0127:
        return u'h'; // ħ
    case 0x0167:
        return u't'; // ŧ
    case 0x0180:
        return u'b'; // ƀ
    case 0x01E5:
        return u'g'; // ǥ
    case 0x0268:
        return u'i'; // ɨ
    case 0x0131:
        return u'i'; // ı
    default:
        return c;
    }
}

QString foldWithIcu(const QString &text);

// Below U+0300 no character combines with its neighbours (the combining
// marks begin there) and case folding looks at one character at a time, so
// the folded form of such a text is its characters' folded forms one after
// the other. Those are made once, by the full fold.
constexpr char16_t firstCombiningMark = 0x0300;

const std::array<QString, firstCombiningMark> &foldedCharacters()
{
    static const std::array<QString, firstCombiningMark> table = [] {
        std::array<QString, firstCombiningMark> folded;
        for (char16_t c = 0; c < firstCombiningMark; ++c)
            folded[c] = foldWithIcu(QString(QChar(c)));
        return folded;
    }();
    return table;
}

QString foldWithIcu(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toCaseFolded();

    const icu::UnicodeString decomposed = nfd->normalize(caseFolded(text), status);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        stripped.append(baseOfStrokedLetter(c));
    }
    const icu::UnicodeString composed = nfc->normalize(stripped, status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return fromIcu(composed);
}

// The folded form of one character below U+0300, in UTF-8.
struct FoldedUtf8 {
    std::array<char, 8> bytes{};
    size_t size = 0;
};

// The folded forms of foldedCharacters() in UTF-8.
const std::array<FoldedUtf8, firstCombiningMark> &foldedCharactersUtf8()
{
    static const std::array<FoldedUtf8, firstCombiningMark> table = [] {
        std::array<FoldedUtf8, firstCombiningMark> utf8;
        for (char16_t c = 0; c < firstCombiningMark; ++c) {
            const QByteArray bytes = foldedCharacters()[c].toUtf8();
            Q_ASSERT(size_t(bytes.size()) <= utf8[c].bytes.size());
            Q_ASSERT(c >= 0x80 || bytes.size() == 1);
            utf8[c].size = std::min(size_t(bytes.size()), utf8[c].bytes.size());
            std::copy_n(bytes.constData(), utf8[c].size, utf8[c].bytes.begin());
        }
        return utf8;
    }();
    return table;
}

} // namespace

bool foldedUtf8Contains(std::string_view text, std::string_view foldedNeedle)
{
    if (foldedNeedle.empty() || text.empty())
        return false;
    const auto &table = foldedCharactersUtf8();
    // Folded a block at a time; the end of a block stays for a match that
    // straddles it. Below U+0300 every character folds on its own, so the
    // blocks fold as the whole text would.
    constexpr size_t block = 512;
    const size_t overlap = foldedNeedle.size() - 1;
    // Room for one more character's fold (copied as a whole 8 bytes) past a block.
    std::string folded(block + overlap + 16, '\0');
    size_t used = 0;
    const auto found = [&] {
        return std::string_view(folded.data(), used).find(foldedNeedle) != std::string_view::npos;
    };
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    char *out = folded.data();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            // Every ASCII character folds to one ASCII character.
            out[used++] = table[lead].bytes[0];
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < text.size() && (bytes[i + 1] & 0xC0) == 0x80) {
            const char16_t c = char16_t(((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            if (c < 0x80 || c >= firstCombiningMark)
                break; // over-long, or a character that may combine: the full fold below
            std::memcpy(out + used, table[c].bytes.data(), 8);
            used += table[c].size;
            i += 2;
        } else {
            break; // three bytes or more (U+0800 up), or not UTF-8: the full fold below
        }
        if (used >= block) {
            if (found())
                return true;
            const size_t keep = std::min(overlap, used);
            std::memmove(out, out + used - keep, keep);
            used = keep;
        }
    }
    if (i == text.size())
        return found();
    const QByteArray whole = foldForSearch(QString::fromUtf8(text.data(), qsizetype(text.size()))).toUtf8();
    return std::string_view(whole.constData(), size_t(whole.size())).find(foldedNeedle) != std::string_view::npos;
}

int titleRank(std::string_view titleLowered, std::string_view titleFolded, std::string_view loweredText,
              std::string_view foldedText)
{
    if (titleLowered.starts_with(loweredText))
        return 2;
    return !foldedText.empty() && titleFolded.find(foldedText) != std::string_view::npos ? 1 : 0;
}

QString foldForSearch(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    for (const QChar c : text) {
        if (c.unicode() >= firstCombiningMark)
            return foldWithIcu(text);
    }
    const auto &table = foldedCharacters();
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text)
        folded += table[c.unicode()];
    return folded;
}

QString searchFoldVersion()
{
    // The number after "rules" changes with the rules of foldWithIcu().
    return QStringLiteral("ICU " U_ICU_VERSION ", rules 1");
}

QString foldCase(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const icu::UnicodeString composed = nfc->normalize(caseFolded(text), status);
    return U_FAILURE(status) ? text.toCaseFolded() : fromIcu(composed);
}

QByteArray titleSortKey(const QString &title)
{
    const QString key = title.toLower().normalized(QString::NormalizationForm_C);
    QByteArray bytes(key.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t unit = key.at(i).unicode();
        bytes[2 * i] = char(unit >> 8);
        bytes[2 * i + 1] = char(unit & 0xFF);
    }
    return bytes;
}

bool containsFolded(const QString &text, const QString &needle)
{
    const QString foldedNeedle = foldForSearch(needle);
    return !foldedNeedle.isEmpty() && foldForSearch(text).contains(foldedNeedle);
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QStringLiteral("");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
        ++taken;
    }
    return text.left(position);
}

} // namespace tsy

/*
 * A recursive-descent JSON parser that builds a tree of QVariants. readInto() sets the cursor
 * m_pos and calls readValue(), which picks a reader by the first character; objects and arrays
 * call it again for their contents. Each reader starts on the first character of its value and, on
 * success, leaves m_pos just past the last. A failure stores its reason and position once, and
 * false then travels up through all callers. Containers already in the target are filled again
 * where possible, and the text ranges of the outermost members or elements are kept for
 * memberText() and elementText().
 */
#include "jsonreader.h"

#include <QVarLengthArray>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The container of type T that the value holds, when nothing else shares it; else the value is
// made an empty T. Either way the container returned is the value's own.
template<typename T>
T *ownContainer(QVariant *value, int type)
{
    // Sharing is tested at two levels: another QVariant may share this value, and another
    // container may share the data inside. Writing to either would first copy old contents that
    // are about to be replaced.
    if (value->userType() == type && value->isDetached()) {
        auto *container = static_cast<T *>(value->data());
        if (container->isDetached()) {
            // Whoever let go of it last, on whichever thread, is done with what it read there.
            std::atomic_thread_fence(std::memory_order_acquire);
            return container;
        }
    }
    *value = T();
    return static_cast<T *>(value->data());
}

} // namespace

// Parses into a fresh variant, so a failed parse leaves *value as it was.
bool JsonReader::read(const QString &text, QVariant *value)
{
    QVariant result;
    if (!readInto(text, &result))
        return false;
    *value = std::move(result);
    return true;
}

// Parses over what *value already holds, to reuse its containers. After a failure *value may be
// partly overwritten.
bool JsonReader::readInto(const QString &text, QVariant *value)
{
    m_text = text;
    m_begin = m_pos = m_text.constData();
    m_end = m_begin + m_text.size();
    m_error.clear();
    m_errorPos = nullptr;
    m_children.clear();
    skipSpace();
    if (readValue(value, 0)) {
        skipSpace();
        if (m_pos == m_end)
            return true;
        fail("unexpected text after the value");
    }
    // After a failure elementText() and memberText() find nothing, rather than the ranges of a
    // half-read text.
    m_children.clear();
    return false;
}

// Call this only after a failed parse; a successful one leaves m_errorPos null. The offset counts
// UTF-16 units.
QString JsonReader::errorString() const
{
    return QStringLiteral("%1 at offset %2").arg(m_error).arg(m_errorPos - m_begin);
}

QString JsonReader::elementText(int index) const
{
    // An object's members are not reachable by index: they give a null string, as an index out of
    // range does.
    if (index < 0 || index >= m_children.size() || m_children[index].isMember)
        return {};
    return m_text.mid(m_children[index].begin, m_children[index].end - m_children[index].begin);
}

QString JsonReader::memberText(const QString &name) const
{
    // Searching from the back makes the last of several equal names win, as in the parsed map: for
    // {"a":1,"a":2} the text of a is 2.
    for (auto it = m_children.crbegin(); it != m_children.crend(); ++it) {
        if (it->isMember && it->name == name)
            return m_text.mid(it->begin, it->end - it->begin);
    }
    return {};
}

bool JsonReader::parse(const QString &text, QVariant *value, QString *error)
{
    JsonReader reader;
    if (reader.read(text, value))
        return true;
    if (error)
        *error = reader.errorString();
    return false;
}

bool JsonReader::parseObject(const QString &text, QJsonObject *object, QString *error)
{
    QVariant value;
    if (!parse(text, &value, error))
        return false;
    // An array or a plain value is valid JSON but is refused here, with *object left untouched.
    if (value.userType() != QMetaType::QVariantMap) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return false;
    }
    *object = QJsonObject::fromVariantMap(value.toMap());
    return true;
}

bool JsonReader::fail(const char *reason)
{
    // Only the first reason is kept, with the position where it arose. The result is false so that
    // a reader can return the call directly.
    if (m_error.isEmpty()) {
        m_error = QLatin1String(reason);
        m_errorPos = m_pos;
    }
    return false;
}

void JsonReader::skipSpace()
{
    while (m_pos < m_end) {
        const ushort c = m_pos->unicode();
        // Only the four whitespace characters of JSON are skipped; another kind, such as a
        // no-break space, is left for the caller to reject.
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return;
        ++m_pos;
    }
}

bool JsonReader::readValue(QVariant *value, int depth)
{
    if (m_pos == m_end)
        return fail("unexpected end of text");
    switch (m_pos->unicode()) {
    case '{':
        // depth counts the open containers: the outermost one gets 1, and a container directly
        // inside it gets 2.
        return readObject(value, depth + 1);
    case '[':
        return readArray(value, depth + 1);
    case '"': {
        QString text;
        if (!readString(&text))
            return false;
        *value = text;
        return true;
    }
    case 't':
        return readLiteral("true", QVariant(true), value);
    case 'f':
        return readLiteral("false", QVariant(false), value);
    case 'n':
        return readLiteral("null", QVariant::fromValue(nullptr), value);
    default:
        // Characters that begin no value end up here too, and fail as an invalid value.
        return readNumber(value);
    }
}

bool JsonReader::readLiteral(const char *word, const QVariant &meaning, QVariant *value)
{
    // m_pos moves with the matched letters, so an error points at the first wrong one: offset 3
    // for "nulL". Letters after a complete word, as in "truex", are left for the caller, which
    // expects a separator or the end.
    for (const char *c = word; *c; ++c, ++m_pos) {
        if (m_pos == m_end || m_pos->unicode() != ushort(*c))
            return fail("invalid literal");
    }
    *value = meaning;
    return true;
}

bool JsonReader::readObject(QVariant *value, int depth)
{
    // Each level is a further recursion, so this limit also bounds the use of the stack.
    if (depth > maxDepth)
        return fail("nesting too deep");
    ++m_pos; // '{'
    QVariantMap *map = ownContainer<QVariantMap>(value, QMetaType::QVariantMap);
    // A bigger map is not worth reusing: the bound keeps the two arrays below within their inline
    // storage and the search through them short.
    if (map->size() > maxReusedMembers)
        map->clear();
    // The members the map had, and whether the text names each again: the others go at the end.
    QVarLengthArray<QVariantMap::iterator, maxReusedMembers> spent;
    QVarLengthArray<bool, maxReusedMembers> named;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // These iterators stay valid while members are added, because insertion moves no map node
        // and the map shares its data with nobody.
        spent.append(it);
        named.append(false);
    }
    skipSpace();
    if (m_pos < m_end && m_pos->unicode() == '}') {
        ++m_pos;
        map->clear();
        return true;
    }
    for (;;) {
        skipSpace();
        if (m_pos == m_end || m_pos->unicode() != '"')
            return fail("expected a member name");
        QString scratch;
        const QString *key = readName(&scratch);
        if (!key)
            return false;
        skipSpace();
        if (m_pos == m_end || m_pos->unicode() != ':')
            return fail("expected ':'");
        ++m_pos;
        skipSpace();
        // A spent member whose name came from the cache has the very same string.
        int index = 0;
        // Comparing the data pointers is enough here, since a miss only leads to the lookup by
        // value below.
        while (index < spent.size() && spent[index].key().constData() != key->constData())
            ++index;
        QVariantMap::iterator member;
        if (index < spent.size()) {
            member = spent[index];
            named[index] = true;
        } else {
            member = map->lowerBound(*key);
            if (member == map->end() || *key < member.key()) {
                // The lower bound found above serves as the hint for the insertion.
                member = map->insert(member, *key, QVariant());
            } else {
                // The name is in the map although no pointer matched: either an old member holds
                // it in another string, or this text repeats it. An old member must be marked, or
                // the clean-up at the end would erase it.
                for (int i = 0; i < spent.size(); ++i)
                    named[i] = named[i] || spent[i] == member;
            }
        }
        // The value may add names to the cache, which may move the key.
        if (depth == 1)
            scratch = *key;
        const QChar *memberBegin = m_pos;
        // The value is parsed in place, so a container left in this member can be reused in turn.
        if (!readValue(&member.value(), depth))
            return false;
        if (depth == 1)
            m_children.append({scratch, true, memberBegin - m_begin, m_pos - m_begin});
        skipSpace();
        if (m_pos == m_end)
            return fail("unterminated object");
        const ushort c = m_pos->unicode();
        ++m_pos;
        if (c == '}')
            break;
        if (c != ',') {
            // Steps back so that the error offset points at the offending character.
            --m_pos;
            return fail("expected ',' or '}'");
        }
    }
    // If the map held a and b and the text is {"b":1,"c":2}, then b was overwritten, c was added
    // and a is erased here.
    for (int i = 0; i < spent.size(); ++i) {
        if (!named[i])
            map->erase(spent[i]);
    }
    return true;
}

bool JsonReader::readArray(QVariant *value, int depth)
{
    if (depth > maxDepth)
        return fail("nesting too deep");
    ++m_pos; // '['
    QVariantList *list = ownContainer<QVariantList>(value, QMetaType::QVariantList);
    qsizetype count = 0;
    skipSpace();
    if (m_pos < m_end && m_pos->unicode() == ']') {
        ++m_pos;
        list->clear();
        return true;
    }
    for (;;) {
        // After a trailing comma, as in [1,], readValue() meets the bracket and fails.
        skipSpace();
        // The list grows only when its old items are used up: reading [1,2,3] over two items
        // reuses both and appends one.
        if (count == list->size())
            list->append(QVariant());
        // The reference holds during the nested read, because this list is next appended to in a
        // later round.
        QVariant &item = (*list)[count++];
        const QChar *itemBegin = m_pos;
        if (!readValue(&item, depth))
            return false;
        if (depth == 1)
            m_children.append({QString(), false, itemBegin - m_begin, m_pos - m_begin});
        skipSpace();
        if (m_pos == m_end)
            return fail("unterminated array");
        const ushort c = m_pos->unicode();
        ++m_pos;
        if (c == ']')
            break;
        if (c != ',') {
            --m_pos;
            return fail("expected ',' or ']'");
        }
    }
    // Drops old items beyond the new end: reading [7] over three items removes the last two.
    if (count < list->size())
        list->erase(list->begin() + count, list->end());
    return true;
}

bool JsonReader::readHex4(uint *code)
{
    if (m_end - m_pos < 4)
        return fail("short \\u escape");
    uint result = 0;
    for (int i = 0; i < 4; ++i, ++m_pos) {
        const ushort c = m_pos->unicode();
        // Each digit shifts the earlier ones up by four bits: 00e9 passes through 0, 0 and 0xe to
        // 0xe9.
        result <<= 4;
        if (c >= '0' && c <= '9')
            result |= c - '0';
        else if (c >= 'a' && c <= 'f')
            result |= c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            result |= c - 'A' + 10;
        else
            return fail("invalid \\u escape");
    }
    *code = result;
    return true;
}

const QString *JsonReader::readName(QString *scratch)
{
    // An array of objects names the same members in each: one string per name
    // saves an allocation per member, here and where the value is freed. The
    // names come in the same order each time, so the one that followed the
    // last name before is tried first.
    const QChar *start = m_pos + 1;
    // Looks for the closing quote without moving m_pos, so that a known name is matched against
    // the raw text and no string is built.
    for (const QChar *c = start; c < m_end; ++c) {
        const ushort u = c->unicode();
        if (u == '"') {
            const qsizetype length = c - start;
            auto matches = [&](int index) {
                const QString &known = m_names.at(index);
                return known.size() == length &&
                    std::memcmp(known.constData(), start, size_t(length) * sizeof(QChar)) == 0;
            };
            // m_followers holds, for each cached name, the index of the name that came after it
            // last time, or -1. With an empty cache and a list of objects with members x and y,
            // the second object links x to y, the third links y back to x, and from then on the
            // first try succeeds.
            int found = m_lastName >= 0 ? m_followers.at(m_lastName) : -1;
            if (found < 0 || !matches(found)) {
                found = -1;
                for (int i = 0; i < m_names.size() && found < 0; ++i)
                    found = matches(i) ? i : -1;
            }
            if (found < 0)
                break;
            if (m_lastName >= 0)
                m_followers[m_lastName] = found;
            m_lastName = found;
            m_pos = c + 1;
            return &m_names.at(found);
        }
        // An escaped name differs from its raw text, so it must be decoded before use;
        // readString() also reports control characters.
        if (u == '\\' || u < 0x20)
            break;
    }
    if (!readString(scratch))
        return nullptr;
    // The limits bound the cache and the linear search; a name beyond them still works but is not
    // shared. The cached copy shares its data with *scratch, so a map key made from *scratch can
    // later be recognised by its pointer.
    if (m_names.size() < maxNames && scratch->size() <= maxNameLength) {
        m_names.append(*scratch);
        m_followers.append(-1);
    }
    return scratch;
}

// Expects m_pos on the opening quote and sets *text only on success.
bool JsonReader::readString(QString *text)
{
    ++m_pos; // opening quote
    const QChar *start = m_pos;
    // Most strings have no escapes: take them in one piece.
    while (m_pos < m_end) {
        const ushort c = m_pos->unicode();
        if (c == '"') {
            *text = QString(start, int(m_pos - start));
            ++m_pos;
            return true;
        }
        if (c == '\\')
            break;
        if (c < 0x20)
            return fail("control character in string");
        ++m_pos;
    }
    // Reached at the first backslash or at the end of the text: the plain part is kept, and the
    // rest is added unit by unit.
    QString result(start, int(m_pos - start));
    while (m_pos < m_end) {
        const ushort c = m_pos->unicode();
        if (c == '"') {
            ++m_pos;
            *text = result;
            return true;
        }
        if (c < 0x20)
            return fail("control character in string");
        if (c != '\\') {
            result.append(*m_pos++);
            continue;
        }
        // A backslash as the very last character leaves the loop and counts as an unterminated
        // string.
        if (++m_pos == m_end)
            break;
        const ushort escape = m_pos->unicode();
        ++m_pos;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            result.append(QChar(escape));
            break;
        case 'b':
            result.append(QChar('\b'));
            break;
        case 'f':
            result.append(QChar('\f'));
            break;
        case 'n':
            result.append(QChar('\n'));
            break;
        case 'r':
            result.append(QChar('\r'));
            break;
        case 't':
            result.append(QChar('\t'));
            break;
        case 'u': {
            uint code = 0;
            if (!readHex4(&code))
                return false;
            // A surrogate pair arrives as two escapes, each one UTF-16 unit.
            result.append(QChar(ushort(code)));
            break;
        }
        default:
            // Puts the error on the character after the backslash.
            --m_pos;
            return fail("invalid escape");
        }
    }
    return fail("unterminated string");
}

// Checks the grammar first, then converts in one of three ways: short integers through qint64,
// short decimals by one division, everything else through from_chars(). The result is a double in
// each case, for integers too.
bool JsonReader::readNumber(QVariant *value)
{
    const QChar *start = m_pos;
    auto digits = [this] {
        const QChar *first = m_pos;
        while (m_pos < m_end && m_pos->unicode() >= '0' && m_pos->unicode() <= '9')
            ++m_pos;
        return m_pos - first;
    };
    if (m_pos < m_end && m_pos->unicode() == '-')
        ++m_pos;
    const QChar *integerStart = m_pos;
    const auto integerDigits = digits();
    if (integerDigits == 0)
        return fail("invalid value");
    // 0, -0 and 0.5 pass, while 012 is refused.
    if (integerDigits > 1 && integerStart->unicode() == '0')
        return fail("leading zero in number");
    bool integral = true;
    bool exponent = false;
    const QChar *fraction = m_pos; // the first digit after the point
    if (m_pos < m_end && m_pos->unicode() == '.') {
        ++m_pos;
        integral = false;
        fraction = m_pos;
        if (digits() == 0)
            return fail("digits expected after '.'");
    }
    if (m_pos < m_end && (m_pos->unicode() == 'e' || m_pos->unicode() == 'E')) {
        ++m_pos;
        integral = false;
        exponent = true;
        if (m_pos < m_end && (m_pos->unicode() == '+' || m_pos->unicode() == '-'))
            ++m_pos;
        if (digits() == 0)
            return fail("digits expected in exponent");
    }
    const auto length = m_pos - start;
    // Fifteen digits stay below 2^53, so the conversion from qint64 to double is exact.
    if (integral && integerDigits <= 15) {
        qint64 number = 0;
        for (const QChar *c = integerStart; c < m_pos; ++c)
            number = number * 10 + (c->unicode() - '0');
        *value = double(start->unicode() == '-' ? -number : number);
        return true;
    }
    // The length without the sign includes the point, so 16 characters mean 15 digits. At least
    // one stands before the point, which keeps the index into the powers at 14 or less.
    if (!integral && !exponent && length - (integerStart - start) <= 16) {
        // Up to 15 digits and no exponent: both the digits and the power of ten are exact doubles,
        // and their quotient is rounded once, as the decimal value would be.
        static const double powers[] = {
            1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        qint64 digits = 0;
        for (const QChar *c = integerStart; c < m_pos; ++c) {
            if (c->unicode() != '.')
                digits = digits * 10 + (c->unicode() - '0');
        }
        // For -12.375 the digits give 12375 and three of them follow the point, so 12375 / 1000
        // makes 12.375; the sign is applied afterwards.
        const double magnitude = double(digits) / powers[m_pos - fraction];
        *value = start->unicode() == '-' ? -magnitude : magnitude;
        return true;
    }
    char buffer[64];
    // At most 63 characters pass. The grammar check has let only ASCII through, so narrowing each
    // to char loses nothing.
    if (length >= qsizetype(sizeof buffer))
        return fail("number too long");
    for (qsizetype i = 0; i < length; ++i)
        buffer[i] = char(start[i].unicode());
    double number = 0.0;
    // from_chars() ignores the locale, so the host's decimal separator has no influence.
    const auto result = std::from_chars(buffer, buffer + length, number);
    // A number too large for a double, such as 1e999, is refused rather than stored as infinity.
    if (result.ec != std::errc() || !std::isfinite(number))
        return fail("number out of range");
    *value = number;
    return true;
}

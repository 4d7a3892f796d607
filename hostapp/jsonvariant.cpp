/*
 * Turns JSON text into nested QVariant values by recursive descent, in one pass over the UTF-16
 * text. parse() gives a Reader the bounds of the text; readDocument() calls readValue(), which
 * picks a method by the first character, and objects and arrays call back into readValue() for
 * what they contain. The methods share one position, m_pos, and move it past what they accept. The
 * first failure records its reason and position, and false then passes up to parse().
 */
#include "jsonvariant.h"

#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cmath>

namespace {

// Holds bare pointers into the text, so the string must outlive the Reader and stay unchanged
// meanwhile. One Reader serves one document: position and error are not reset.
class Reader
{
public:
    Reader(const QChar *begin, const QChar *end) : m_begin(begin), m_pos(begin), m_end(end) { }

    bool readDocument(QVariant *value)
    {
        skipSpace();
        if (!readValue(value, 0))
            return false;
        skipSpace();
        // The whole text must be one value: "1 2" is refused at offset 2.
        return m_pos == m_end || fail("unexpected text after the value");
    }

    // Call only after a read has returned false, since m_errorPos is null until then. The offset
    // counts UTF-16 units from 0.
    QString error() const { return QStringLiteral("%1 at offset %2").arg(m_error).arg(m_errorPos - m_begin); }

private:
    // Returns false so that a caller can report and leave in one statement. Only the first reason
    // is kept.
    bool fail(const char *reason)
    {
        if (m_error.isEmpty()) {
            m_error = QLatin1String(reason);
            m_errorPos = m_pos;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_end) {
            const ushort c = m_pos->unicode();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    // depth is the number of containers around this value: 0 for the document itself, so the
    // outermost object or array is read with depth 1.
    bool readValue(QVariant *value, int depth)
    {
        if (m_pos == m_end)
            return fail("unexpected end of text");
        switch (m_pos->unicode()) {
        case '{':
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
        // Whatever cannot start another kind of value lands here, so the ']' in "[1,]" is reported
        // by readNumber() as an invalid value.
        default:
            return readNumber(value);
        }
    }

    // m_pos moves along with the comparison, so a failure is reported at the first character that
    // differs: offset 3 for "trux". What follows the word is left to the callers, which refuse
    // "truex" at the x.
    bool readLiteral(const char *word, const QVariant &meaning, QVariant *value)
    {
        for (const char *c = word; *c; ++c, ++m_pos) {
            if (m_pos == m_end || m_pos->unicode() != ushort(*c))
                return fail("invalid literal");
        }
        *value = meaning;
        return true;
    }

    bool readObject(QVariant *value, int depth)
    {
        // Objects and arrays share one count: 256 nested containers pass, and the 257th is refused
        // before its contents are read, which bounds the recursion.
        if (depth > JsonVariant::maxDepth)
            return fail("nesting too deep");
        ++m_pos; // '{'
        QVariantMap map;
        skipSpace();
        if (m_pos < m_end && m_pos->unicode() == '}') {
            ++m_pos;
            *value = map;
            return true;
        }
        for (;;) {
            skipSpace();
            // This also refuses a comma before the closing brace, as a name must follow each
            // comma.
            if (m_pos == m_end || m_pos->unicode() != '"')
                return fail("expected a member name");
            QString key;
            if (!readString(&key))
                return false;
            skipSpace();
            if (m_pos == m_end || m_pos->unicode() != ':')
                return fail("expected ':'");
            ++m_pos;
            skipSpace();
            QVariant member;
            if (!readValue(&member, depth))
                return false;
            // A repeated name replaces the earlier value: {"a":1,"a":2} gives 2 for a.
            map.insert(key, member);
            skipSpace();
            if (m_pos == m_end)
                return fail("unterminated object");
            const ushort c = m_pos->unicode();
            ++m_pos;
            if (c == '}')
                break;
            if (c != ',') {
                // Step back so that the reported offset is that of the offending character, not of
                // the one after it.
                --m_pos;
                return fail("expected ',' or '}'");
            }
        }
        *value = map;
        return true;
    }

    bool readArray(QVariant *value, int depth)
    {
        if (depth > JsonVariant::maxDepth)
            return fail("nesting too deep");
        ++m_pos; // '['
        QVariantList list;
        skipSpace();
        if (m_pos < m_end && m_pos->unicode() == ']') {
            ++m_pos;
            *value = list;
            return true;
        }
        for (;;) {
            skipSpace();
            QVariant item;
            if (!readValue(&item, depth))
                return false;
            list.append(item);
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
        *value = list;
        return true;
    }

    bool readHex4(uint *code)
    {
        // This one check covers all four reads of the loop below, which tests no bounds itself.
        if (m_end - m_pos < 4)
            return fail("short \\u escape");
        uint result = 0;
        for (int i = 0; i < 4; ++i, ++m_pos) {
            const ushort c = m_pos->unicode();
            // Each digit pushes the earlier ones up by four bits: 00e9 runs through 0, 0, 0xe and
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

    // Expects m_pos on the opening quote, which the callers have checked, and leaves it after the
    // closing one. text is set only on success.
    bool readString(QString *text)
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
        // Reached at the first backslash or at the end of the text. What came before is copied as
        // it stands, and the loop goes on from there; at the end of the text the loop does not run
        // and the string is reported as unterminated.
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
            // A backslash that ends the text has no escape character to look at, so this too
            // counts as an unterminated string.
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
                --m_pos;
                return fail("invalid escape");
            }
        }
        return fail("unterminated string");
    }

    // Checks the grammar itself, because std::from_chars is laxer than JSON: it would accept 01,
    // "1." and inf.
    bool readNumber(QVariant *value)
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
        // integerStart lies after the sign, so 0, 0.5 and -0.5 pass while 01 and -01 are refused.
        if (integerDigits > 1 && integerStart->unicode() == '0')
            return fail("leading zero in number");
        bool integral = true;
        if (m_pos < m_end && m_pos->unicode() == '.') {
            ++m_pos;
            integral = false;
            if (digits() == 0)
                return fail("digits expected after '.'");
        }
        if (m_pos < m_end && (m_pos->unicode() == 'e' || m_pos->unicode() == 'E')) {
            ++m_pos;
            integral = false;
            if (m_pos < m_end && (m_pos->unicode() == '+' || m_pos->unicode() == '-'))
                ++m_pos;
            if (digits() == 0)
                return fail("digits expected in exponent");
        }
        const auto length = m_pos - start;
        // Up to 15 digits fit in a qint64 and stay below 2^53, so the double is exact and the
        // slower conversion is not needed. For -120 the loop builds 1, 12 and 120, and the sign is
        // applied at the end.
        if (integral && integerDigits <= 15) {
            qint64 number = 0;
            for (const QChar *c = integerStart; c < m_pos; ++c)
                number = number * 10 + (c->unicode() - '0');
            *value = double(start->unicode() == '-' ? -number : number);
            return true;
        }
        // std::from_chars reads char, not QChar. Only digits, signs, a point and an exponent
        // letter can have got this far, so narrowing them loses nothing. The length is passed
        // along, so no terminator is needed.
        char buffer[64];
        if (length >= qsizetype(sizeof buffer))
            return fail("number too long");
        for (qsizetype i = 0; i < length; ++i)
            buffer[i] = char(start[i].unicode());
        double number = 0.0;
        const auto result = std::from_chars(buffer, buffer + length, number);
        if (result.ec != std::errc() || !std::isfinite(number))
            return fail("number out of range");
        *value = number;
        return true;
    }

    const QChar *m_begin;
    const QChar *m_pos;
    const QChar *m_end;
    QString m_error;
    const QChar *m_errorPos = nullptr;
};

} // namespace

bool JsonVariant::parse(const QString &text, QVariant *value, QString *error)
{
    Reader reader(text.constData(), text.constData() + text.size());
    // Read into a local first, so that a failure leaves the caller's value untouched.
    QVariant result;
    if (!reader.readDocument(&result)) {
        if (error)
            *error = reader.error();
        return false;
    }
    *value = result;
    return true;
}

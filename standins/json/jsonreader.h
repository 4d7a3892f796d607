// Reads JSON text straight into QVariant values, as QJsonDocument::toVariant()
// gives them (objects as QVariantMap, arrays as QVariantList, numbers as
// double, null as a nullptr variant), without building a document first: the
// host's client reads every notification this way, tens of thousands of objects a
// second. Of duplicate member names the last one counts. Unlike Qt 5's
// QJsonDocument::fromJson, it frees everything it read on duplicate names.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <QVector>

class JsonReader
{
public:
    // Nesting deeper than this is refused, so that hostile input cannot exhaust the stack.
    static constexpr int maxDepth = 256;
    // A spent object with more members than this is emptied, not read into member by member.
    static constexpr int maxReusedMembers = 16;

    // Reads the text as one JSON value. False, with errorString() set, when it is not one.
    bool read(const QString &text, QVariant *value);
    // As read, but reads into the containers *value holds wherever no other value shares them, so
    // that a spent value of the same shape is filled again instead of being freed and built anew.
    // On failure *value holds a partial value.
    bool readInto(const QString &text, QVariant *value);
    // The reason and offset of the last failure.
    QString errorString() const;

    // After a successful read of an array or an object: the text of one of its elements, or of the
    // value of one of its members, exactly as it was written (a null string when there is none), for
    // passing a value on unchanged. Of duplicate members the last one counts, as in the value read.
    QString elementText(int index) const;
    QString memberText(const QString &name) const;

    // False, with the reason and offset in error, when the text is not one JSON value.
    static bool parse(const QString &text, QVariant *value, QString *error = nullptr);
    // As parse, for text that must be one JSON object, handed out in Qt's JSON types for
    // readers written against them.
    static bool parseObject(const QString &text, QJsonObject *object, QString *error = nullptr);

private:
    struct Child
    {
        QString name;
        bool isMember; // of an object, else an element of an array
        qsizetype begin;
        qsizetype end;
    };

    bool fail(const char *reason);
    void skipSpace();
    bool readValue(QVariant *value, int depth);
    bool readLiteral(const char *word, const QVariant &meaning, QVariant *value);
    bool readObject(QVariant *value, int depth);
    bool readArray(QVariant *value, int depth);
    bool readHex4(uint *code);
    bool readString(QString *text);
    // The name, from the cache of names read before or else read into *scratch; null on failure.
    const QString *readName(QString *scratch);
    bool readNumber(QVariant *value);

    QString m_text;
    const QChar *m_begin = nullptr;
    const QChar *m_pos = nullptr;
    const QChar *m_end = nullptr;
    QString m_error;
    const QChar *m_errorPos = nullptr;
    QVector<Child> m_children; // of the outermost array or object
    // Member names read so far, shared by the objects that repeat them.
    static constexpr int maxNames = 64;
    static constexpr int maxNameLength = 64;
    QVector<QString> m_names;
    // For each name, the one that followed it the last time; -1 for none yet.
    QVector<int> m_followers;
    int m_lastName = -1;
};

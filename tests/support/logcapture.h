// Catches every message of the process while it lives, instead of printing it.
// While several live, the one made last catches.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString text;
        bool hasContext; // file, line or function given
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QList<Message> &messages() const { return m_messages; }
    // Texts of one type, in order; with a category, only those logged under it ("category: text").
    QStringList lines(QtMsgType type, const QString &category = QString()) const;
    // Messages of every type as "<type> <text>" ("error rpc: invalid object id from S1"),
    // with a category only those logged under it.
    QStringList typedLines(const QString &category = QString()) const;
    void clear() { m_messages.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler m_previousHandler;
    LogCapture *m_previousCapture;
    QList<Message> m_messages;
};

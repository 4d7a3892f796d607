/*
 * Live captures form a chain through m_previousCapture: the constructor makes the new object
 * current, the static handler appends to whichever is current, and the destructor puts back both
 * the earlier capture and the earlier handler. They must therefore be destroyed in the reverse
 * order of their making.
 */
#include "logcapture.h"

namespace {

LogCapture *current = nullptr;

bool isUnder(const QString &text, const QString &category)
{
    // The colon and space must follow the category, so "rpc" accepts "rpc: x" but not "rpcs: x".
    return category.isEmpty() || text.startsWith(category + QLatin1String(": "));
}

QLatin1String typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QLatin1String("debug");
    case QtInfoMsg:
        return QLatin1String("info");
    case QtWarningMsg:
        return QLatin1String("warning");
    case QtCriticalMsg:
        return QLatin1String("error");
    case QtFatalMsg:
        // Leaves the switch for the return below, which also gives a value outside the enumeration
        // a name.
        break;
    }
    return QLatin1String("fatal");
}

} // namespace

LogCapture::LogCapture()
    : m_previousHandler(qInstallMessageHandler(&LogCapture::handle)), m_previousCapture(current)
{
    current = this;
}

LogCapture::~LogCapture()
{
    current = m_previousCapture;
    qInstallMessageHandler(m_previousHandler);
}

QStringList LogCapture::lines(QtMsgType type, const QString &category) const
{
    QStringList selected;
    for (const Message &message : m_messages) {
        if (message.type == type && isUnder(message.text, category))
            selected.append(message.text);
    }
    return selected;
}

QStringList LogCapture::typedLines(const QString &category) const
{
    QStringList selected;
    for (const Message &message : m_messages) {
        if (isUnder(message.text, category))
            selected.append(typeName(message.type) + QLatin1Char(' ') + message.text);
    }
    return selected;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (current) {
        current->m_messages.append(
            {type, text, context.file != nullptr || context.line != 0 || context.function != nullptr});
    }
}

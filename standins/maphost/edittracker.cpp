/*
 * Follows a sector edit from the double-click that opens it to the service's answer, and puts its
 * progress into one line of text. Two states run side by side: the edit in progress, driven by
 * mouse and selection events, and the sent changes in m_pending, driven by the signals of watched
 * clients. They meet in onCommandPosted, which marks the current edit as sent so that checkEditEnd
 * does not report it as unchanged.
 */
#include "edittracker.h"

#include "jsonrpcobject.h"
#include "jsonrpcresponse.h"
#include "sectorprobe.h"

#include <QEvent>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <utility>

EditTracker::EditTracker(QGraphicsView *view, QObject *parent) : QObject(parent), m_scene(view->scene())
{
    view->viewport()->installEventFilter(this);
    // The plug-in ends an edit, and sends it, when the sector is deselected.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] {
        // Queued, so that a change the plug-in sends while handling the same signal reaches
        // onCommandPosted before checkEditEnd looks for it, whichever was connected first.
        if (!m_editedSerial.isEmpty())
            QMetaObject::invokeMethod(this, &EditTracker::checkEditEnd, Qt::QueuedConnection);
    });
}

void EditTracker::watch(JsonRpcObject *client)
{
    connect(client, &JsonRpcObject::commandPosted, this, &EditTracker::onCommandPosted);
    connect(client, &JsonRpcObject::notification, this, &EditTracker::onNotification);
}

bool EditTracker::eventFilter(QObject *watched, QEvent *event)
{
    // Looked at once the view has handed the double-click to the sector.
    if (event->type() == QEvent::MouseButtonDblClick)
        QMetaObject::invokeMethod(this, &EditTracker::findEditStart, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void EditTracker::findEditStart()
{
    const auto selected = m_scene->selectedItems();
    for (QGraphicsItem *item : selected) {
        QGraphicsObject *sector = item->toGraphicsObject();
        const QString serial = SectorProbe::serialOf(item);
        // Passing over the sector already tracked keeps a second double-click on it from clearing
        // m_sentSinceEditEnd.
        if (!sector || serial.isEmpty() || !SectorProbe::isEdited(item) || sector == m_edited)
            continue;
        m_edited = sector;
        m_editedSerial = serial;
        m_sentSinceEditEnd = false;
        say(tr("Editing %1: drag its handles, then click elsewhere to send the change").arg(serial));
        return;
    }
}

void EditTracker::checkEditEnd()
{
    // A sector deleted meanwhile reads as null through the QPointer and counts as ended; its
    // serial, kept apart, still names it in the message.
    if (m_editedSerial.isEmpty() || (m_edited && m_edited->isSelected() && SectorProbe::isEdited(m_edited)))
        return;
    const QString serial = std::exchange(m_editedSerial, QString());
    m_edited.clear();
    if (!m_sentSinceEditEnd)
        say(tr("Edit of %1 ended without a change").arg(serial));
}

void EditTracker::onCommandPosted(const QString &method, const QVariant &params, QObject *reply)
{
    if (method != QLatin1String("changeSensor"))
        return;
    const QVariantMap map = params.toMap();
    const QString serial = map.value(QStringLiteral("serial")).toString();
    if (serial.isEmpty())
        return;
    if (serial == m_editedSerial)
        m_sentSinceEditEnd = true;
    const QVariantMap props = map.value(QStringLiteral("props")).toMap();
    QStringList changes;
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (it.key() == QLatin1String("angle"))
            changes.append(tr("angle %1°").arg(it->toString()));
        else if (it.key() == QLatin1String("radius"))
            changes.append(tr("radius %1 m").arg(it->toString()));
        else if (it.key() == QLatin1String("lat_lon"))
            changes.append(tr("position %1").arg(it->toString()));
        else
            changes.append(it.key());
    }
    say(tr("Change of %1 sent (%2); waiting for the service")
            .arg(serial, changes.join(QStringLiteral(", "))));
    auto *response = qobject_cast<JsonRpcResponse *>(reply);
    // With 100 serials pending a new one is not tracked, but one already in m_pending may still be
    // replaced, as that adds no entry.
    if (!response || (m_pending.size() >= maxPending && !m_pending.contains(serial)))
        return;
    m_pending.insert(serial, response);
    connect(response, &JsonRpcResponse::finished, this,
        [this, serial, response] { onReplyFinished(serial, response); });
}

// If a sensor is changed twice, the second reply takes the first one's place in m_pending; when
// the first finishes, it differs from the stored one and is ignored.
void EditTracker::onReplyFinished(const QString &serial, JsonRpcResponse *reply)
{
    // A later change of the same sensor, or its report, came first.
    if (m_pending.value(serial) != reply)
        return;
    // The entry outlives a success, because onNotification still needs it to recognise the report;
    // only an error removes it here.
    if (!reply->isError()) {
        say(tr("The service took the change of %1; waiting for its report").arg(serial));
        return;
    }
    m_pending.remove(serial);
    const QString message =
        reply->answer().value(QStringLiteral("error")).toMap().value(QStringLiteral("message")).toString();
    say(tr("The service refused the change of %1: %2").arg(serial, message));
}

void EditTracker::onNotification(const QString &event, const QVariant &params)
{
    if (m_pending.isEmpty() || event != QLatin1String("sensorChanged"))
        return;
    const QString serial =
        params.toMap().value(QStringLiteral("changes")).toMap().value(QStringLiteral("serial")).toString();
    // remove returns 0 for a serial that is not awaited, so reports on other sensors leave the
    // text alone.
    if (m_pending.remove(serial) > 0)
        say(tr("The service reports %1 changed").arg(serial));
}

void EditTracker::say(const QString &text)
{
    m_text = text;
    emit textChanged(text);
}

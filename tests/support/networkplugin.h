// Test double of the host's traffic network plug-in: named detector items,
// found by name and flashed on request; every call is recorded.
#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVector>

class QGraphicsItem;
class QGraphicsScene;

class NetworkPlugin : public QObject
{
    Q_OBJECT

public:
    struct Pulse
    {
        QGraphicsItem *item;
        QColor color;
        int msec;
    };

    explicit NetworkPlugin(QObject *parent = nullptr);
    // Unloads the networks that are still loaded.
    ~NetworkPlugin() override;

    // A detector item owned by this plug-in; put into the scene when one is given.
    QGraphicsItem *addDetector(const QString &name, QGraphicsScene *scene = nullptr);
    QGraphicsItem *detector(const QString &name) const { return m_detectors.value(name); }
    // Emits networksUnloaded(), then deletes every detector.
    void unloadNetworks();

    QStringList lookups() const { return m_lookups; }
    QVector<Pulse> pulses() const { return m_pulses; }
    void clearCalls();

    Q_INVOKABLE QGraphicsItem *findItemByName(QString name);
    Q_INVOKABLE void pulseItem(QGraphicsItem *item, QColor color, int msec);

signals:
    void networksUnloaded();

private:
    QMap<QString, QGraphicsItem *> m_detectors;
    QStringList m_lookups;
    QVector<Pulse> m_pulses;
};

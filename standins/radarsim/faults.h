// Deliberate protocol faults of the service, so that a conformance checker and the
// tests can see each rule broken by a service that is otherwise sound.
#pragma once

#include <QString>
#include <QStringList>

class Faults
{
public:
    enum Kind {
        ObjectsBeforeSubscribe = 0x1, // a new connection gets objects and pvr unasked
        ObjectsAfterUnsubscribe = 0x2, // unsubscribe is answered but objects and pvr keep coming
        StringsForNumbers = 0x4, // the values of objects are sent as text
        SwappedLatLon = 0x8, // sensor maps carry the latitude under "lon" and the longitude under "lat"
        NoSubscribeAnswer = 0x10, // subscribe is carried out but never answered
        DeepNesting = 0x20, // objects notifications carry a member nested deeper than readers take
        DuplicateMembers = 0x40, // notifications carry a stale params first: legal, the last counts
    };

    // The names of the command line, in the order of Kind.
    static const QStringList &names();

    Faults() = default;
    explicit Faults(const QStringList &kinds);

    bool has(Kind kind) const { return m_kinds & kind; }

    // The events a new connection is subscribed to before it asks for any.
    QStringList initialSubscriptions() const;
    // Of the events a client unsubscribes, those that the service really drops.
    QStringList honouredUnsubscribe(const QStringList &events) const;
    bool answers(const QString &method) const;
    // A message (a response or a notification) as the faulty service sends it.
    QString rewrite(const QString &message) const;

private:
    QString rewriteValues(const QString &message) const;

    int m_kinds = 0;
};

// The rules a radar data service is checked against, and the verdict on each.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class Report
{
public:
    enum Rule {
        Envelope,
        SensorsList,
        SubscribeAnswers,
        OnlySubscribed,
        NoneAfterUnsubscribe,
        ObjectsShape,
        PvrShape,
        SensorChangedShape,
        ObjectsInSector,
        EditRoundTrip,
        RuleCount
    };
    enum Verdict { Pass, Fail, Skip };

    // Problems kept per rule; the rest are only counted.
    static constexpr int keptProblems = 5;

    Report();

    static QString id(Rule rule);
    static QString title(Rule rule);

    // Counts a case that the rule was checked on.
    void checked(Rule rule, int cases = 1) { m_entries[rule].cases += cases; }
    void fail(Rule rule, const QString &problem);
    void failAll(Rule rule, const QStringList &problems);
    // A rule that could not be checked, and why; a later failure overrides it.
    void skip(Rule rule, const QString &reason);

    Verdict verdict(Rule rule) const;
    bool passed() const;
    QString text() const;

private:
    struct Entry
    {
        int cases = 0;
        int problems = 0;
        QStringList kept;
        QString skipReason;
    };
    QVector<Entry> m_entries;
};

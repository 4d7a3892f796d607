// Detector names that the network plug-in could not supply, remembered so that
// each is asked for once. At most a fixed number of names is held: when a
// service reports ever-new zones, the oldest names go first.
#pragma once

#include <QSet>
#include <QString>

#include <deque>

class UnknownDetectors
{
public:
    // Many times the zones and lanes of every sensor a map shows.
    static constexpr int capacity = 10000;

    bool contains(const QString &name) const { return m_names.contains(name); }
    int size() const { return m_names.size(); }

    void insert(const QString &name);
    // Forgets every name that begins with prefix.
    void removeStartingWith(const QString &prefix);
    void clear();

private:
    QSet<QString> m_names;
    // The same names, oldest first.
    std::deque<QString> m_order;
};

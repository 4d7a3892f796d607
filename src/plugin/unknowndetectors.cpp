/*
 * The set answers lookups and the deque keeps arrival order; both hold the same names, so each
 * method changes them together.
 */
#include "unknowndetectors.h"

#include <utility>

void UnknownDetectors::insert(const QString &name)
{
    // A repeated name keeps its old place in the order of removal.
    if (m_names.contains(name))
        return;
    if (m_names.size() >= capacity) {
        m_names.remove(m_order.front());
        m_order.pop_front();
    }
    m_names.insert(name);
    m_order.push_back(name);
}

void UnknownDetectors::removeStartingWith(const QString &prefix)
{
    std::deque<QString> kept;
    for (QString &name : m_order) {
        if (name.startsWith(prefix))
            m_names.remove(name);
        else
            kept.push_back(std::move(name));
    }
    m_order.swap(kept);
}

void UnknownDetectors::clear()
{
    m_names.clear();
    m_order.clear();
}

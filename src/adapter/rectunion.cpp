/*
 * Keeps one bounding rectangle over a changing set of places. Each set rewrites one leaf and
 * recomputes its ancestors, so the root holds the union and united only reads it. Released places
 * are handed out again before the tree grows.
 */
#include "rectunion.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

RectUnion::Edges RectUnion::emptyEdges()
{
    // Infinities the wrong way round change no min or max, so an empty leaf is neutral in unite.
    constexpr qreal infinity = std::numeric_limits<qreal>::infinity();
    return {infinity, infinity, -infinity, -infinity};
}

RectUnion::Edges RectUnion::unite(const Edges &a, const Edges &b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom)};
}

int RectUnion::acquire()
{
    if (!m_released.empty()) {
        const int place = m_released.back();
        m_released.pop_back();
        return place;
    }
    if (m_placesUsed == m_capacity)
        grow();
    return m_placesUsed++;
}

void RectUnion::release(int place)
{
    set(place, QRectF());
    m_released.push_back(place);
}

// Doubles the leaves; the inner nodes are built again from them.
void RectUnion::grow()
{
    const int capacity = std::max(16, 2 * m_capacity);
    std::vector<Edges> tree(2 * size_t(capacity), emptyEdges());
    // Place p moves from leaf m_capacity + p to capacity + p, so numbers already handed out stay
    // valid.
    std::copy(m_tree.begin() + m_capacity, m_tree.end(), tree.begin() + capacity);
    for (int node = capacity - 1; node > 0; --node)
        tree[node] = unite(tree[2 * node], tree[2 * node + 1]);
    m_tree.swap(tree);
    m_capacity = capacity;
}

void RectUnion::set(int place, const QRectF &rect)
{
    const QRectF r = rect.normalized();
    const bool held = !rect.isNull() && qIsFinite(r.left()) && qIsFinite(r.top()) && qIsFinite(r.right()) &&
        qIsFinite(r.bottom());
    // With capacity 16, place 5 is leaf 21, and the walk updates nodes 10, 5, 2 and 1.
    int node = m_capacity + place;
    m_tree[node] = held ? Edges {r.left(), r.top(), r.right(), r.bottom()} : emptyEdges();
    for (node /= 2; node > 0; node /= 2)
        m_tree[node] = unite(m_tree[2 * node], m_tree[2 * node + 1]);
}

void RectUnion::clear()
{
    m_tree.clear();
    m_capacity = 0;
    m_placesUsed = 0;
    m_released.clear();
}

QRectF RectUnion::united() const
{
    if (m_tree.empty())
        return QRectF();
    const Edges &all = m_tree[1];
    // True only while every leaf is empty, since set stores normalized rectangles.
    if (all.left > all.right)
        return QRectF();
    return QRectF(QPointF(all.left, all.top), QPointF(all.right, all.bottom));
}

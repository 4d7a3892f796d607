// The union of many rectangles, kept up to date as each one changes: a change
// costs a walk up a balanced tree, O(log n), never a pass over all of them.
#pragma once

#include <QRectF>

#include <vector>

class RectUnion
{
public:
    // A new place, holding no rectangle yet; its number stays valid until it is released.
    int acquire();
    void release(int place);
    // Null rectangles, which add nothing to a union, and rectangles with a
    // non-finite edge leave the place empty.
    void set(int place, const QRectF &rect);
    void clear();

    // Null while every place is empty.
    QRectF united() const;

private:
    struct Edges
    {
        qreal left;
        qreal top;
        qreal right;
        qreal bottom;
    };
    static Edges emptyEdges();
    static Edges unite(const Edges &a, const Edges &b);
    void grow();

    // A complete binary tree in an array: the root at 1, the children of node i
    // at 2i and 2i + 1, place p at leaf capacity + p.
    std::vector<Edges> m_tree;
    int m_capacity = 0;
    int m_placesUsed = 0;
    std::vector<int> m_released;
};

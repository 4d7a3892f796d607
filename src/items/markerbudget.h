// How many object markers the sector items of one root object hold together: a
// service that reports ever more objects must not make the map hold ever more.
#pragma once

class MarkerBudget
{
public:
    explicit MarkerBudget(int limit) : m_limit(limit) { }

    int limit() const { return m_limit; }
    int live() const { return m_live; }
    // False, taking nothing, when every marker is taken.
    bool take()
    {
        if (m_live >= m_limit)
            return false;
        ++m_live;
        return true;
    }
    void release(int count = 1) { m_live -= count; }

private:
    int m_limit;
    int m_live = 0;
};

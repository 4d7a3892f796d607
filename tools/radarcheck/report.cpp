/*
 * Gathers the outcome of a run in one entry per rule and turns it into verdicts and a printable
 * summary. Cases, problems and skip reasons fill separate fields of an entry, so they may be
 * reported in whatever order they occur. A verdict is not stored but worked out from those fields
 * when asked for, so the summary and the overall result reflect the state at the moment of the
 * call.
 */
#include "report.h"

namespace {

struct RuleName
{
    const char *id;
    const char *title;
};

// Indexed by Report::Rule, so the rows must keep the order of that enum. A row left out still
// compiles and leaves null pointers at the end.
constexpr RuleName ruleNames[Report::RuleCount] = {
    {"envelope", "every message is a JSON-RPC 2.0 response to a request of ours or a notification"},
    {"sensors-list", "sensorsList answers a list of sensor maps with the types the plug-in reads"},
    {"subscribe-answers", "subscribe and unsubscribe are answered with a result"},
    {"only-subscribed", "no objects or pvr arrive before they are subscribed"},
    {"none-after-unsubscribe", "no objects or pvr arrive after they are unsubscribed"},
    {"objects-shape", "objects notifications name a listed sensor and carry numeric objects"},
    {"pvr-shape", "pvr notifications name a listed sensor and carry integers"},
    {"sensor-changed-shape", "sensorChanged notifications carry a sensor map"},
    {"objects-in-sector", "objects lie inside their sensor's sector"},
    {"edit-round-trip", "changeSensor is answered and comes back as sensorChanged"},
};

} // namespace

// Sized once here, so every rule below RuleCount is a valid index.
Report::Report() : m_entries(RuleCount) { }

QString Report::id(Rule rule)
{
    return QLatin1String(ruleNames[rule].id);
}

QString Report::title(Rule rule)
{
    return QLatin1String(ruleNames[rule].title);
}

void Report::fail(Rule rule, const QString &problem)
{
    Entry &entry = m_entries[rule];
    // A repeated text is kept once but still counted below.
    if (entry.kept.size() < keptProblems && !entry.kept.contains(problem))
        entry.kept.append(problem);
    ++entry.problems;
}

void Report::failAll(Rule rule, const QStringList &problems)
{
    for (const QString &problem : problems)
        fail(rule, problem);
}

void Report::skip(Rule rule, const QString &reason)
{
    m_entries[rule].skipReason = reason;
}

Report::Verdict Report::verdict(Rule rule) const
{
    const Entry &entry = m_entries[rule];
    if (entry.problems > 0)
        return Fail;
    // A rule with neither cases nor a skip reason passes; one checked case outweighs a skip
    // reason.
    return entry.cases > 0 || entry.skipReason.isEmpty() ? Pass : Skip;
}

bool Report::passed() const
{
    for (int rule = 0; rule < RuleCount; ++rule) {
        if (verdict(Rule(rule)) == Fail)
            return false;
    }
    return true;
}

QString Report::text() const
{
    // Indexed by Verdict, in the order of that enum.
    static const char *const verdictNames[] = {"PASS", "FAIL", "SKIP"};
    QStringList lines;
    int failed = 0;
    for (int i = 0; i < RuleCount; ++i) {
        const Rule rule = Rule(i);
        const Entry &entry = m_entries[i];
        const Verdict v = verdict(rule);
        // 22 is the length of the longest id, none-after-unsubscribe, so the titles line up.
        QString line = QStringLiteral("%1  %2  %3")
                           .arg(QLatin1String(verdictNames[v]), id(rule).leftJustified(22), title(rule));
        if (v == Skip)
            line += QStringLiteral(" (not checked: %1)").arg(entry.skipReason);
        else if (entry.cases > 0)
            line += QStringLiteral(" (%1 checked)").arg(entry.cases);
        lines.append(line);
        for (const QString &problem : entry.kept)
            lines.append(QStringLiteral("      ") + problem);
        // Repeats count here as well: one problem met four times gives its line and "and 3 more".
        if (entry.problems > entry.kept.size())
            lines.append(QStringLiteral("      and %1 more").arg(entry.problems - entry.kept.size()));
        failed += v == Fail ? 1 : 0;
    }
    lines.append(failed == 0
            ? QStringLiteral("verdict: PASS")
            : QStringLiteral("verdict: FAIL (%1 of %2 rules broken)").arg(failed).arg(int(RuleCount)));
    return lines.join(QLatin1Char('\n'));
}

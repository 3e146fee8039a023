#include "pagefetch/PageScan.h"

#include "common/TextHelpers.h"

namespace {

struct Rule {
    QString start; // start marker
    QString end; // end marker
    int endFrom; // the end search begins at c + endFrom
    int minGap; // the end must lie beyond c + minGap
    bool stripQuotes; // one double quote off each end
    bool atLeast8; // shorter values do not count
};

// c: where the start marker stands in `line` (1-based, 0 for none).
void Apply(const Rule &rule, const QString &line, int c, QString &field)
{
    if (c == 0)
        return;
    const int m = int(rule.start.size());
    const int d = PosFrom(rule.end, line, c + rule.endFrom);
    if (d == 0 || !(c + rule.minGap < d))
        return;
    QString value = TrimControl(line.mid(c + m - 1, qMax(0, d - c - m)));
    if (rule.stripQuotes) {
        if (value.startsWith(u'"'))
            value.remove(0, 1);
        if (value.endsWith(u'"'))
            value.chop(1);
    }
    field = value;
    if (rule.atLeast8 && field.size() < 8)
        field.clear();
}

void ApplyPlain(const Rule &rule, const QString &line, QString &field)
{
    if (field.isEmpty())
        Apply(rule, line, PosFrom(rule.start, line, 1), field);
}

} // namespace

PageFacts ScanPage(const QStringList &lines, const QString &siteBase)
{
    static const Rule videoIdArg{QStringLiteral("\"video_id\":"), QStringLiteral("\","), 0, 10, true, true};
    static const Rule tokenInUrl{QStringLiteral("&t="), QStringLiteral("&"), 3, 10, false, true};
    static const Rule titleElement{
        QStringLiteral("<title>YouTube -"), QStringLiteral("</title>"), 16, 0, false, false};
    const QString playerPrefix = siteBase + QStringLiteral("/v/");
    const Rule playerAddress{playerPrefix, QStringLiteral("&"), int(playerPrefix.size()), 10, true, true};
    static const Rule titleMeta{
        QStringLiteral("<meta name=\"title\" content=\""), QStringLiteral("\""), 28, 10, false, false};
    static const Rule tokenArg{QStringLiteral("\"t\":"), QStringLiteral("\","), 4, 10, true, true};

    PageFacts facts;
    for (const QString &line : lines) {
        ApplyPlain(videoIdArg, line, facts.id);
        // The token counts only in the full-screen player's address.
        if (facts.token.isEmpty()) {
            if (const int c0 = PosFrom(QStringLiteral("fullscreenUrl"), line, 1))
                Apply(tokenInUrl, line, PosFrom(tokenInUrl.start, line, c0), facts.token);
        }
        ApplyPlain(titleElement, line, facts.title);
    }
    for (const QString &line : lines) {
        ApplyPlain(playerAddress, line, facts.id);
        ApplyPlain(titleMeta, line, facts.title);
        ApplyPlain(tokenArg, line, facts.token);
    }
    return facts;
}

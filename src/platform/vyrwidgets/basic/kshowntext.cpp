/*
 * Makes invisible characters readable as codes and shortens long names around an ellipsis.
 */
#include "vyrwidgets/basic/kshowntext.h"

namespace KShownText {

QString codes(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString elided(const QString &text, int maxChars)
{
    const QString shown = codes(text);
    if (shown.size() <= maxChars || maxChars < 3)
        return shown;
    // One place is kept for the ellipsis. With 80 allowed, head is 39 and tail 40, which gives 80
    // in all; an odd remainder favours the tail.
    int head = (maxChars - 1) / 2;
    int tail = maxChars - 1 - head;
    // A character outside the basic plane is two halves: never one alone.
    if (head > 0 && shown.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && shown.at(shown.size() - tail).isLowSurrogate())
        --tail;
    return shown.left(head) + QChar(0x2026) + shown.right(tail);
}

} // namespace KShownText

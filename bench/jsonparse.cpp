/*
 * Assembles the notification by plain string appending, so equal arguments give equal text and no
 * JSON library shapes the input.
 */
#include "jsonparse.h"

QString objectsNotificationText(int objects, double shift)
{
    QString text = QStringLiteral(
        R"({"jsonrpc":"2.0","method":"objects","params":{"event_data":{"sensor":"S1","obj_data":[)");
    for (int i = 0; i < objects; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        // With shift 0, object 5 gets id 1005, x 0.00, y 8.75, heading 182.5, length 4.0 and speed
        // 13.50; shift is also added to the speed.
        text += QStringLiteral(R"({"id":%1,"x":%2,"y":%3,"heading":%4,"length":%5,"speed":%6})")
                    .arg(1000 + i)
                    .arg(-3.5 + (i % 4) * 3.5 + shift, 0, 'f', 2)
                    .arg(5.0 + i * 0.75 + shift, 0, 'f', 2)
                    .arg(180.0 + (i % 9) * 0.5, 0, 'f', 1)
                    .arg(4.0 + (i % 5) * 0.6, 0, 'f', 1)
                    .arg(12.0 + (i % 11) * 0.3 + shift, 0, 'f', 2);
    }
    text += QLatin1String("]}}}");
    return text;
}

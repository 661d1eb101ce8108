#include "ServerTime.h"

#include <QDate>
#include <QTime>

namespace ServerTime {

QString format(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z'"));
}

QDateTime parse(const QString &text)
{
    // Read as UTC from the start: read as local time first, an hour that a
    // daylight-saving change skips would not parse.
    if (text.size() != 24 || text.at(10) != QLatin1Char('T') || text.at(23) != QLatin1Char('Z'))
        return QDateTime();
    // Every record carries one: the usual digits are read without the
    // format parser, anything it would judge otherwise goes to it.
    const auto *c = reinterpret_cast<const char16_t *>(text.constData());
    bool digits = c[4] == u'-' && c[7] == u'-' && c[13] == u':' && c[16] == u':' && c[19] == u'.';
    const auto number = [&](int at, int count) {
        int value = 0;
        for (int i = at; i < at + count; ++i) {
            if (c[i] < u'0' || c[i] > u'9')
                digits = false;
            value = value * 10 + (c[i] - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int ms = number(20, 3);
    if (digits && year > 0) {
        const QDate date(year, month, day);
        const QTime time(hour, minute, second, ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 12), QStringLiteral("hh:mm:ss.zzz"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime logStart()
{
    return parse(QStringLiteral("2007-01-01T00:00:00.000Z"));
}

} // namespace ServerTime

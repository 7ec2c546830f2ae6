/*
 * Both overloads end in a single pass that rewrites one alias and drops repeats, keeping
 * first-seen order.
 */
#include "managementoptions.h"

namespace ManagementOptions {

QStringList normalized(const QStringList &options)
{
    QStringList result;
    for (const QString &option : options) {
        // Only the alias ignores letter case; "A" and "a" stay two values.
        const QString value = option.compare(QLatin1String("oxvel_connect"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("oxvelconnect")
                                  : option;
        // Both spellings of the remote tool would otherwise give two menu entries.
        if (!result.contains(value))
            result.append(value);
    }
    return result;
}

QStringList normalized(const QList<QString *> *options)
{
    QStringList values;
    // A null list gives an empty result, as an empty one does.
    if (options) {
        for (const QString *option : *options) {
            if (option)
                values.append(*option);
        }
    }
    return normalized(values);
}

} // namespace ManagementOptions

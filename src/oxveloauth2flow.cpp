/*
 * Hands the authorization address out through a signal for the browser, makes the base class's
 * token request callable from outside, and mutes Qt's network authorization logging for the whole
 * process.
 */
#include "oxveloauth2flow.h"

#include <QLoggingCategory>

namespace {

QLoggingCategory::CategoryFilter previousFilter = nullptr;

void networkAuthFilter(QLoggingCategory *category)
{
    // Only one filter is active at a time, so the earlier one runs first and its choices for other
    // categories still hold.
    if (previousFilter)
        previousFilter(category);
    if (qstrncmp(category->categoryName(), "qt.networkauth", 14) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

} // namespace

OxvelOAuth2Flow::OxvelOAuth2Flow(QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
{
    silenceNetworkAuthLogging();
}

void OxvelOAuth2Flow::silenceNetworkAuthLogging()
{
    // The static runs the installation once; a second one would record networkAuthFilter as its
    // own predecessor and recurse endlessly.
    static const bool installed = [] {
        previousFilter = QLoggingCategory::installFilter(networkAuthFilter);
        return true;
    }();
    Q_UNUSED(installed)
}

void OxvelOAuth2Flow::requestToken(const QString &code)
{
    requestAccessToken(code);
}

void OxvelOAuth2Flow::resourceOwnerAuthorization(const QUrl &url, const QVariantMap &parameters)
{
    if (url != authorizationUrl())
        return;
    // Builds the address (and forwards the listener's redirects to
    // authorizationCallbackReceived) without Qt's own callback handler.
    emit authorizeWithBrowser(buildAuthenticateUrl(parameters));
}

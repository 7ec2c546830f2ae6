#pragma once

#include <QOAuth2AuthorizationCodeFlow>

// The authorization-code flow of the sign-in. The session checks the browser's redirect
// itself and sends the one access-token request through requestToken(); Qt's own redirect
// handling, which would send a second request, is never connected.
class OxvelOAuth2Flow : public QOAuth2AuthorizationCodeFlow
{
    Q_OBJECT
public:
    explicit OxvelOAuth2Flow(QObject *parent = nullptr);

    void requestToken(const QString &code);

    // Keeps Qt Network Authorization's debug and info output off: it logs the full
    // authorization address with its state and PKCE challenge.
    static void silenceNetworkAuthLogging();

protected:
    void resourceOwnerAuthorization(const QUrl &url, const QVariantMap &parameters = QVariantMap()) override;
};

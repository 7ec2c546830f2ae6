#include "organizationlist.h"

#include "OXOrganization.h"
#include "OXSystemApi.h"
#include "apierrorresponsehandler.h"
#include "oxusersession.h"

#include <QDebug>

#include <algorithm>

namespace {

const QString authorizationHeader = QStringLiteral("Authorization");

} // namespace

OrganizationList::OrganizationList(QObject *parent)
    : QObject(parent)
{
    m_items.append(allItem());
    connect(OXUserSession::GetInstance(), &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Token received. Reload organizations.";
        onLoginCompleted();
    });
}

OrganizationList::~OrganizationList() = default;

OrgItem OrganizationList::allItem()
{
    return OrgItem{tr("All"), 0};
}

void OrganizationList::onLoginCompleted()
{
    // Another environment's organizations are not this one's.
    if (systemApi && systemApi->host != OXUserSession::GetInstance()->environmentPath())
        clear();
    // A request still running with the token of this moment answers for this grant too. One
    // sent with an older token is stale: its answer is dropped and a fresh request replaces it,
    // so a reply that never comes cannot stop the organizations loading for good.
    const QString authorization = OXUserSession::GetInstance()->authorizationString();
    if (isRequesting && systemApi && systemApi->defaultHeaders.value(authorizationHeader) == authorization)
        return;
    if (isRequesting)
        qDebug() << "Replace the stale organizations request";

    auto *client = OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>();
    systemApi.reset(client);
    connect(client, &Oxvel::OXSystemApi::getOrganizationsSignal, this,
            &OrganizationList::onOrganizationsReceived);
    connect(client, &Oxvel::OXSystemApi::getOrganizationsSignalEFull, this,
            &OrganizationList::onOrganizationsReceivedWithErrorFull);
    requestOrganizations();
    qDebug() << "Start request Organizations";
}

void OrganizationList::reload()
{
    requestOrganizations();
    qDebug() << "Start reload Organizations";
}

void OrganizationList::requestOrganizations()
{
    // Without a client nothing is sent, and so nothing is awaited.
    if (!systemApi)
        return;
    isRequesting = true;
    systemApi.sent();
    systemApi->getOrganizations(0, 0);
}

void OrganizationList::clear()
{
    systemApi.reset();
    isRequesting = false;
    m_items = {allItem()};
    emit dataLoaded();
}

bool OrganizationList::isCurrentReply()
{
    QObject *client = sender();
    systemApi.answered(client);
    if (client == systemApi.get())
        return true;
    qDebug() << "Ignore organizations response of a replaced client";
    return false;
}

void OrganizationList::onOrganizationsReceived(QList<Oxvel::OXOrganization *> *summary)
{
    if (!isCurrentReply())
        return;
    isRequesting = false;
    m_items.clear();
    if (summary != nullptr) {
        qDebug() << "Organizations response, count =" << summary->size();
        setErrorMessage(QString());
        for (const Oxvel::OXOrganization *organization : qAsConst(*summary)) {
            const QString *name = organization->getName();
            m_items.append(OrgItem{name != nullptr ? *name : QString(), organization->getId()});
        }
        std::sort(m_items.begin(), m_items.end());
    } else {
        qWarning() << "Organizations response is empty";
    }
    m_items.prepend(allItem());
    emit dataLoaded();
}

void OrganizationList::onOrganizationsReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                            QNetworkReply::NetworkError error_type,
                                                            QString &error_str)
{
    Q_UNUSED(error_type)
    if (!isCurrentReply())
        return;
    isRequesting = false;
    const QString body = QString::fromUtf8(worker->response);
    qWarning() << "Organizations response error:" << error_str << body;
    setErrorMessage(ApiErrorResponseHandler::GetInstance()->getErrorMessage(error_str, body));
}

void OrganizationList::setErrorMessage(const QString &text)
{
    qDebug() << "Organizations message:" << text;
    if (text == m_errorMessage || !m_items.isEmpty())
        return;
    m_errorMessage = text;
    emit errorMessageChanged(m_errorMessage);
}

void OrganizationList::setIsLoading(bool value)
{
    qDebug() << "Organizations loading =" << value;
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    emit isLoadingChanged(m_isLoading);
}

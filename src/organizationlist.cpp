#include "organizationlist.h"

#include "OXOrganization.h"
#include "OXSystemApi.h"
#include "apifailure.h"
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
    // Only the newest client's organizations count: a replaced one was made for another token
    // or environment, and its request has been sent again.
    systemApi.route(&Oxvel::OXSystemApi::getOrganizationsSignal, &OrganizationList::onOrganizationsReceived,
                    &Oxvel::OXSystemApi::getOrganizationsSignalEFull,
                    &OrganizationList::onOrganizationsReceivedWithErrorFull, ReplacedReply::Drop);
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
    if (systemApi && systemApi->host != OXUserSession::GetInstance()->tokenEnvironmentPath())
        clear();
    // A request still running with the token of this moment answers for this grant too. One
    // sent with an older token is stale: its answer is dropped and a fresh request replaces it,
    // so a reply that never comes cannot stop the organizations loading for good.
    const QString authorization = OXUserSession::GetInstance()->authorizationString();
    if (isRequesting && systemApi && systemApi->defaultHeaders.value(authorizationHeader) == authorization)
        return;
    if (isRequesting)
        qDebug() << "Replace the stale organizations request";

    systemApi.reset(OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>());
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
    systemApi->getOrganizations(0, 0);
}

void OrganizationList::clear()
{
    systemApi.reset();
    isRequesting = false;
    m_items = {allItem()};
    emit dataLoaded();
}

void OrganizationList::onOrganizationsReceived(QList<Oxvel::OXOrganization *> *summary)
{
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
    isRequesting = false;
    const ApiFailure failure = ApiFailure::of(worker, error_type, error_str);
    qWarning() << "Organizations response error:" << error_str << failure.body;
    setErrorMessage(failure.message());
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

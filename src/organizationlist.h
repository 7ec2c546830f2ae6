#pragma once

#include "replyrouter.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QVector>

namespace Oxvel {
class OXHttpRequestWorker;
class OXOrganization;
class OXSystemApi;
} // namespace Oxvel

// One organization as the organization column shows it.
struct OrgItem
{
    QString name;
    int id = 0;

    // By name only, case-sensitive (capitals before small letters).
    bool operator<(const OrgItem &other) const { return name < other.name; }
};

// The organizations the signed-in user may see, always headed by "All" (id 0).
class OrganizationList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
public:
    explicit OrganizationList(QObject *parent = nullptr);
    ~OrganizationList() override;

    QVector<OrgItem> items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool value);
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &text);

    // Back to "All" alone with no request awaited, for the end of a session; emits dataLoaded.
    void clear();

signals:
    void preItemAppended();
    void postItemAppended();
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged(QString errorMessage);
    void dataLoaded();

public slots:
    void onLoginCompleted();
    void reload();

private slots:
    void onOrganizationsReceived(QList<Oxvel::OXOrganization *> *summary);
    void onOrganizationsReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);

private:
    void requestOrganizations();
    static OrgItem allItem();

    QVector<OrgItem> m_items;
    bool m_isLoading = false;
    QString m_errorMessage;
    ReplyRouter<Oxvel::OXSystemApi> systemApi{this};
    bool isRequesting = false;
};

#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QVector>

// One row of the Remote Desktop dialog's credential box.
struct CredentialRowItem
{
    // The credential role of a role row, "null" for the "None" row, empty for a credential.
    QString role;
    // The credential's id for a credential row, 0 otherwise.
    int credId = 0;
    QString displayName;
};

// "None", then the credential roles the service offers for a device, then its credentials.
class CredentialListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles
    {
        RoleRole = Qt::UserRole + 1,
        CredIdRole,
        DisplayNameRole,
    };

    CredentialListModel();

    void addData(const CredentialRowItem &item);
    // A copy of the row, or an empty row (no credential) for an index outside the model.
    CredentialRowItem atIndex(const int &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<CredentialRowItem> items;
};

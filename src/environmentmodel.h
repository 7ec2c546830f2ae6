#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

// One row of the environment box.
struct EnvRowItem
{
    QString displayName;
    QString url;
    bool isProd = false;
};

// The cloud environments the sign-in window offers: the built-in production hosts first,
// then whatever the sign-in view model appends.
class EnvironmentModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles
    {
        DisplayNameRole = Qt::UserRole + 1,
        UrlRole,
        IsProdRole,
    };

    explicit EnvironmentModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addData(const EnvRowItem &row);
    EnvRowItem atIndex(int index) const;

private:
    QVector<EnvRowItem> rows;
};

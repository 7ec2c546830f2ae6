/*
 * Declares a flat, read-only list model with a name and an id per row, which QML reaches by role
 * name.
 */
#pragma once

#include <QAbstractListModel>

class OrganizationList;

// The organization column's model: reads the attached list's items afresh on every call.
class OrganizationListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(OrganizationList *list READ list WRITE setList)
public:
    enum Roles
    {
        NameRole = Qt::UserRole + 1,
        IdRole,
    };

    explicit OrganizationListModel(QObject *parent = nullptr);

    OrganizationList *list() const { return m_list; }
    void setList(OrganizationList *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Not owned: setList() only stores the pointer, so the list must stay alive while it is
    // attached.
    OrganizationList *m_list = nullptr;
};

#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class EnvironmentModel;

// View model of the sign-in window: the environments, the selected one, the browser sign-in
// with its loading and error state, and the hidden QA mode with custom environments.
class Login : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ getIsLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ getErrorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(
        QString customEnvError READ getCustomEnvError WRITE setCustomEnvError NOTIFY customEnvErrorChanged)
    Q_PROPERTY(int windowWidth READ getWindowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(int windowHeight READ getWindowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(EnvironmentModel *envModel READ getEnvModel WRITE setEnvModel NOTIFY envModelChanged)
    Q_PROPERTY(int selectedEnvIndex READ getSelectedEnvIndex WRITE setSelectedEnvIndex NOTIFY
                   selectedEnvIndexChanged)
    Q_PROPERTY(bool isQAMode READ getIsQAMode WRITE setIsQAMode NOTIFY isQAModeChanged)
    // For the add-custom dialog (its first entry is the initial text) and the About popup.
    Q_PROPERTY(QStringList environmentSuffixes READ environmentSuffixes CONSTANT)
    Q_PROPERTY(QString copyright READ copyright CONSTANT)
public:
    explicit Login(QObject *parent = nullptr);
    ~Login() override;

    bool getIsLoading() const { return isLoading; }
    QString getErrorMessage() const { return errorMessage; }
    QString getCustomEnvError() const { return customEnvError; }
    void setCustomEnvError(const QString &text);
    int getWindowWidth() const { return windowWidth; }
    void setWindowWidth(int width);
    int getWindowHeight() const { return windowHeight; }
    void setWindowHeight(int height);
    EnvironmentModel *getEnvModel() const { return envModel; }
    void setEnvModel(EnvironmentModel *model);
    int getSelectedEnvIndex() const { return selectedEnvIndex; }
    void setSelectedEnvIndex(int index);
    bool getIsQAMode() const { return isQAMode; }
    void setIsQAMode(bool value);
    QVariantList getCustomEnvironments() const { return customEnvironments; }
    QStringList environmentSuffixes() const { return ENVIRONMENT_SUFFIXES; }
    QString copyright() const;

    // The clock of the QA clicks, in milliseconds since the epoch.
    void setClock(std::function<qint64()> clock);

    static const QStringList ENVIRONMENT_SUFFIXES;
    static constexpr int MAX_CUSTOM_ENVIRONMENTS = 5;
    static constexpr quint32 QA_CLICK_INTERVAL_MS = 600;
    static constexpr int QA_CLICKS = 5;

signals:
    void signInCompleted();
    void isLoadingChanged(bool isLoading);
    void errorMessageChanged(QString errorMessage);
    void customEnvErrorChanged(QString customEnvError);
    void windowWidthChanged();
    void windowHeightChanged();
    void envModelChanged();
    void selectedEnvIndexChanged();
    void addCustomEnvSelected();
    void isQAModeChanged(bool isQAMode);

public slots:
    void signIn();
    void setIsLoading(bool t_isLoading);
    void setErrorMessage(QString t_errorMessage);
    void environmentSelected(int t_index);
    void customEnvironmentAdded(QString t_newEnv);
    void qaModeClicked();

private:
    void reloadEnvironments();
    void rebuildEnvironments();
    void storeSelectedEnvironment(bool isProd);
    // The row of an environment (letter case aside), -1 when none.
    static int rowOf(const EnvironmentModel &model, const QString &environment);
    bool isCustomEnvironment(const QString &environment) const;
    // The host of a custom environment, or an empty text when the entry is not a bare host
    // name under one of the service's suffixes.
    static QString customHost(const QString &text);

    bool isLoading = false;
    QString errorMessage = QStringLiteral("");
    QString customEnvError;
    int windowWidth = 0;
    int windowHeight = 0;
    EnvironmentModel *envModel = nullptr;
    int selectedEnvIndex = 0;
    QVariantList customEnvironments;
    bool isQAMode = false;
    int qaClickCount = 0;
    quint32 lastQaClickTime = 0;
    std::function<qint64()> clock;
};
